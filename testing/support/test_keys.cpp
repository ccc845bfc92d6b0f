/*
 * Holds function-local statics, so that keys are made at first call and every RSA text comes from
 * the same key.
 */
#include "support/test_keys.h"

#include "support/generated_keys.h"

namespace oci::testing {
namespace {

const PrivateKey& sharedRsaKey() {
  static const PrivateKey key = generateRsaKey(2048);
  return key;
}

}  // namespace

const std::string& rsaPkcs1Pem() {
  static const std::string pem = traditionalPem(sharedRsaKey());
  return pem;
}

const std::string& rsaPkcs8Pem() {
  static const std::string pem = pkcs8Pem(sharedRsaKey());
  return pem;
}

std::string rsaLegacyEncryptedPem(const std::string& passphrase) {
  // Written anew at each call, since the text depends on the pass phrase.
  return traditionalPem(sharedRsaKey(), EVP_aes_128_cbc(), passphrase);
}

const std::string& ecPkcs8Pem() {
  static const std::string pem = pkcs8Pem(generateEcKey());
  return pem;
}

}  // namespace oci::testing
