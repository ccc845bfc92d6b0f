#include "keys/private_key_der.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include "support/generated_keys.h"

namespace oci {
namespace {

using namespace oci::testing;

constexpr std::string_view kNotRsa = "unsupportesd private key type in PKCS8 wrapping";
constexpr std::string_view kUnparseable = "failed to parse private key";

// A PrivateKeyInfo that names rsaEncryption around `key`, whatever `key` holds.
std::string rsaPkcs8Around(std::string_view key) {
  const std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslFree<PKCS8_PRIV_KEY_INFO_free>> info(
      orDie(PKCS8_PRIV_KEY_INFO_new(), "PKCS#8"));
  auto* copy = static_cast<unsigned char*>(OPENSSL_memdup(key.data(), key.size()));
  orDie(PKCS8_pkey_set0(info.get(), OBJ_nid2obj(NID_rsaEncryption), 0, V_ASN1_NULL, nullptr,
                        orDie(copy, "a copy"), static_cast<int>(key.size())),
        "PKCS#8 content");
  unsigned char* der = nullptr;
  const int size = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der);
  if (size <= 0) die("PKCS#8 DER");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

class PrivateKeyDer : public ::testing::Test {
 protected:
  // Size does not matter here; a small key keeps the suite fast.
  static void SetUpTestSuite() {
    rsa_ = generateRsaKey(1024);
    ec_ = generateEcKey();
    ed25519_ = generateEd25519Key();
    rsaPss_ = generateKey("RSA-PSS", 1024);
  }
  static void TearDownTestSuite() {
    rsa_.reset();
    ec_.reset();
    ed25519_.reset();
    rsaPss_.reset();
  }
  static PrivateKey rsa_, ec_, ed25519_, rsaPss_;
};
PrivateKey PrivateKeyDer::rsa_, PrivateKeyDer::ec_, PrivateKeyDer::ed25519_, PrivateKeyDer::rsaPss_;

TEST_F(PrivateKeyDer, Pkcs1TakesOnlyAWholeRsaPrivateKey) {
  const std::string pkcs1 = privateDer(rsa_.get());
  const PrivateKey key = parsePkcs1RsaKey(pkcs1);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(privateDer(key.get()), pkcs1);

  struct Case {
    std::string_view name;
    std::string der;
  };
  const Case refused[] = {
      {"PKCS#8 of the same key", pkcs8Der(rsa_.get())},
      {"a byte after it", pkcs1 + '\0'},
      {"cut short", pkcs1.substr(0, pkcs1.size() - 1)},
      {"RSA public key, also two INTEGERs first", publicDer(rsa_.get())},
      {"EC private key (SEC1)", privateDer(ec_.get())},
      {"text", "not a key"},
      {"nothing", ""},
  };
  for (const auto& c : refused) {
    ERR_clear_error();
    EXPECT_EQ(parsePkcs1RsaKey(c.der), nullptr) << c.name;
    EXPECT_EQ(ERR_peek_error(), 0u) << c.name << ": OpenSSL errors left queued";
  }
}

TEST_F(PrivateKeyDer, Pkcs8TakesOnlyRsaAndTellsOtherAlgorithmsFromGarbage) {
  const Result<PrivateKey> key = parsePkcs8RsaKey(pkcs8Der(rsa_.get()));
  ASSERT_TRUE(key.has_value()) << key.error().message();
  EXPECT_EQ(privateDer(key->get()), privateDer(rsa_.get()));

  struct Case {
    std::string_view name;
    std::string der;
    std::string_view message;
  };
  const std::string pkcs8 = pkcs8Der(rsa_.get());
  const Case refused[] = {
      {"EC", pkcs8Der(ec_.get()), kNotRsa},
      {"Ed25519", pkcs8Der(ed25519_.get()), kNotRsa},
      {"RSA-PSS", pkcs8Der(rsaPss_.get()), kNotRsa},
      {"PKCS#1", privateDer(rsa_.get()), kUnparseable},
      {"a byte after it", pkcs8 + '\0', kUnparseable},
      {"cut short", pkcs8.substr(0, pkcs8.size() - 1), kUnparseable},
      {"rsaEncryption around garbage", rsaPkcs8Around("garbage"), kUnparseable},
      {"rsaEncryption around an EC key", rsaPkcs8Around(privateDer(ec_.get())), kUnparseable},
      {"encrypted PKCS#8", pemBytes(encryptedPkcs8Pem(rsa_, "pw")), kUnparseable},
      {"nothing", "", kUnparseable},
  };
  for (const auto& c : refused) {
    ERR_clear_error();
    const auto parsed = parsePkcs8RsaKey(c.der);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().message(), c.message) << c.name;
    EXPECT_EQ(ERR_peek_error(), 0u) << c.name << ": OpenSSL errors left queued";
  }
}

}  // namespace
}  // namespace oci
