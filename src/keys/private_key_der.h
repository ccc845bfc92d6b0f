// The two DER structures that rule 3 of private_key.h reads an RSA private key from, one
// function each, and each strict about its own structure: the structure must fill all of
// `der`, and neither takes the other's structure. OpenSSL's errors are not left queued.
#pragma once

#include <string_view>

#include "base/error.h"
#include "keys/private_key.h"

namespace oci {

// A PKCS#1 RSAPrivateKey; nullptr for anything else, PKCS#8 included.
PrivateKey parsePkcs1RsaKey(std::string_view der);

// A PKCS#8 PrivateKeyInfo holding an rsaEncryption key. Errors:
//   "unsupportesd private key type in PKCS8 wrapping"  a PrivateKeyInfo of any other algorithm
//                                                      (its key is not even decoded)
//   "failed to parse private key"                      anything else, PKCS#1 included
Result<PrivateKey> parsePkcs8RsaKey(std::string_view der);

}  // namespace oci
