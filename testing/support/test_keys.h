// One RSA key and one EC key per test process, made at first use and written out by
// generated_keys.h: RSA generation is slow, and most tests need only some key of a kind.
#pragma once

#include <string>

namespace oci::testing {

// RSA 2048 as PKCS#1 ("RSA PRIVATE KEY").
const std::string& rsaPkcs1Pem();
// The same key as PKCS#8 ("PRIVATE KEY").
const std::string& rsaPkcs8Pem();
// The same key, PKCS#1 encrypted the legacy way (Proc-Type and DEK-Info headers, AES-128-CBC).
std::string rsaLegacyEncryptedPem(const std::string& passphrase);
// An EC P-256 key as PKCS#8.
const std::string& ecPkcs8Pem();

}  // namespace oci::testing
