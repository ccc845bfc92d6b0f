#include "keys/fingerprint.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci {
namespace {

// The MD5 of the public key's DER, as the console shows it after an upload.
TEST(Fingerprint, IsTheMd5OfThePublicKeysDerInColonHex) {
  const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
  const std::string fingerprint = apiKeyFingerprint(key).value();
  EXPECT_TRUE(std::regex_match(fingerprint, std::regex("([0-9a-f]{2}:){15}[0-9a-f]{2}")))
      << fingerprint;
  // The DER of the "PUBLIC KEY" PEM a user uploads (SubjectPublicKeyInfo), read from its text.
  const std::string der = testing::pemBytes(testing::publicKeyPem(key));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_EQ(EVP_Digest(der.data(), der.size(), digest, &size, EVP_md5(), nullptr), 1);
  std::string expected;
  for (unsigned int i = 0; i < size; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : ":%02x", digest[i]);
    expected += pair;
  }
  EXPECT_EQ(fingerprint, expected);
  // The same key from its PKCS#8 form has the same fingerprint; another key has another.
  const PrivateKey same = parsePrivateKey(testing::rsaPkcs8Pem(), std::nullopt).value();
  EXPECT_EQ(apiKeyFingerprint(same).value(), fingerprint);
  EXPECT_NE(apiKeyFingerprint(testing::generateRsaKey(1024)).value(), fingerprint);
}

TEST(Fingerprint, ComparedWithoutLetterCaseOrSurroundingBlanks) {
  EXPECT_TRUE(sameFingerprint("aa:BB:0c", " AA:bb:0C\t"));
  EXPECT_FALSE(sameFingerprint("aa:bb:0c", "aa:bb:0d"));
  EXPECT_FALSE(sameFingerprint("aa:bb:0c", "aabb0c"));
}

}  // namespace
}  // namespace oci
