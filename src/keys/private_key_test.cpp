#include "keys/private_key.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <sstream>

#include "support/generated_keys.h"

namespace oci {
namespace {

using namespace oci::testing;
using namespace std::string_view_literals;

constexpr std::string_view kNoPem = "PEM data was not found in buffer";
constexpr std::string_view kNeedsPassphrase =
    "private key password is required for encrypted private keys";
constexpr std::string_view kNotRsa = "unsupportesd private key type in PKCS8 wrapping";
constexpr std::string_view kUnparseable = "failed to parse private key";
constexpr std::string_view kDecryptionFailed =
    "private key decryption failed: incorrect pass phrase or corrupt key";

constexpr std::string_view kPassphrase = "Tr0ub4dor&3";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string base64OnOneLine(const std::string& pem) {
  const size_t bodyStart = pem.find('\n') + 1;
  const size_t bodyEnd = pem.rfind("-----END");
  return pem.substr(0, bodyStart) + replaced(pem.substr(bodyStart, bodyEnd - bodyStart), "\n", "") +
         "\n" + pem.substr(bodyEnd);
}

std::string withCrLf(const std::string& text) {
  return replaced(text, "\n", "\r\n");
}

// The Base64 lines of a PEM text: the key material that must never show in a message.
std::vector<std::string> base64Lines(const std::string& pem) {
  std::vector<std::string> lines;
  std::istringstream in(pem);
  for (std::string line; std::getline(in, line);) {
    if (line.size() >= 16 && !line.starts_with("-----") && line.find(':') == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

class PrivateKeyRules : public ::testing::Test {
 protected:
  // One real-sized RSA key for the suite; the other kinds are cheap to make.
  static void SetUpTestSuite() {
    rsa_ = generateRsaKey(2048);
    ec_ = generateEcKey();
    ed25519_ = generateEd25519Key();
  }
  static void TearDownTestSuite() {
    rsa_.reset();
    ec_.reset();
    ed25519_.reset();
  }

  static std::string rsaLegacyEncrypted() {
    return traditionalPem(rsa_, EVP_aes_256_cbc(), kPassphrase);
  }

  static PrivateKey rsa_, ec_, ed25519_;
};
PrivateKey PrivateKeyRules::rsa_, PrivateKeyRules::ec_, PrivateKeyRules::ed25519_;

TEST_F(PrivateKeyRules, ReadsTheRsaKeyOfTheFirstBlock) {
  struct Case {
    std::string_view name;
    std::string pem;
    std::optional<std::string_view> passphrase;
  };
  const std::string pkcs1 = traditionalPem(rsa_);
  const std::string pkcs8 = pkcs8Pem(rsa_);
  ASSERT_TRUE(pkcs1.starts_with("-----BEGIN RSA PRIVATE KEY-----\n"));
  ASSERT_TRUE(pkcs8.starts_with("-----BEGIN PRIVATE KEY-----\n"));

  const Case cases[] = {
      {"PKCS#1", pkcs1, std::nullopt},
      {"PKCS#8", pkcs8, std::nullopt},
      {"PKCS#1 with CR LF", withCrLf(pkcs1), std::nullopt},
      {"PKCS#8 with CR LF", withCrLf(pkcs8), std::nullopt},
      {"text before the block", "My API key\n-----\nuser: me\n\n" + pkcs8, std::nullopt},
      {"an EC block after it", pkcs1 + pkcs8Pem(ec_), std::nullopt},
      {"a broken block after it", pkcs8 + "-----BEGIN X-----\n!!\n", std::nullopt},
      {"after a broken block", "-----BEGIN RSA PRIVATE KEY-----\nMIIE!\n" + pkcs1, std::nullopt},
      {"Base64 on one line", base64OnOneLine(pkcs1), std::nullopt},
      {"a pass phrase it does not need", pkcs1, kPassphrase},
      {"legacy-encrypted, with its pass phrase", rsaLegacyEncrypted(), kPassphrase},
      {"legacy-encrypted with CR LF", withCrLf(rsaLegacyEncrypted()), kPassphrase},
      {"any label", pemOf("CERTIFICATE", privateDer(rsa_.get())), std::nullopt},
  };
  const std::string expectedDer = privateDer(rsa_.get());
  for (const auto& c : cases) {
    const auto key = parsePrivateKey(c.pem, c.passphrase);
    ASSERT_TRUE(key.has_value()) << c.name << ": " << key.error().message();
    EXPECT_TRUE(EVP_PKEY_is_a(key->get(), "RSA")) << c.name;
    EXPECT_EQ(EVP_PKEY_eq(key->get(), rsa_.get()), 1) << c.name;  // the public half
    EXPECT_EQ(privateDer(key->get()), expectedDer) << c.name;     // and the private numbers
  }
}

TEST_F(PrivateKeyRules, RefusesWithTheRulesMessages) {
  struct Case {
    std::string_view name;
    std::string pem;
    std::optional<std::string_view> passphrase;
    std::string_view message;
  };
  const std::string pkcs1 = traditionalPem(rsa_);
  const std::string pkcs1Der = privateDer(rsa_.get());
  const std::string pkcs8 = pkcs8Pem(rsa_);
  const std::string lastLineCut = pkcs1.substr(0, pkcs1.rfind("-----END"));
  const std::string ecLegacyEncrypted = traditionalPem(ec_, EVP_aes_128_cbc(), kPassphrase);
  const std::string encryptedPkcs8 = encryptedPkcs8Pem(rsa_, std::string(kPassphrase));
  const Case cases[] = {
      // Rule 1: no PEM block.
      {"empty file", "", std::nullopt, kNoPem},
      {"text without a block", "ssh-rsa AAAAB3NzaC1yc2E me@host\n", std::nullopt, kNoPem},
      {"binary junk",
       std::string("\x7f"
                   "ELF\x02\x01\x00\x00\xff\xfe\n-----BEGIN \x00\x01\n"sv),
       std::nullopt, kNoPem},
      {"truncated in the Base64", pkcs1.substr(0, pkcs1.size() / 2), std::nullopt, kNoPem},
      {"END line missing", lastLineCut, std::nullopt, kNoPem},
      {"END line of another label", replaced(pkcs1, "END RSA PRIVATE", "END"), std::nullopt,
       kNoPem},
      {"a character outside Base64", replaced(pkcs1, "-----\nMII", "-----\nM*I"), std::nullopt,
       kNoPem},
      {"a Base64 character too many", replaced(pkcs1, "\n-----END", "A\n-----END"), std::nullopt,
       kNoPem},
      {"BEGIN not at the start of a line", "key: " + pkcs1, std::nullopt, kNoPem},
      // Rule 2: legacy encryption.
      {"legacy-encrypted, no pass phrase", rsaLegacyEncrypted(), std::nullopt, kNeedsPassphrase},
      {"legacy-encrypted EC, no pass phrase", ecLegacyEncrypted, std::nullopt, kNeedsPassphrase},
      {"DEK-Info alone marks encryption", pemOf("RSA PRIVATE KEY", pkcs1Der, "DEK-Info: x\n"),
       std::nullopt, kNeedsPassphrase},
      {"legacy-encrypted, wrong pass phrase", rsaLegacyEncrypted(), "Tr0ub4dor&4",
       kDecryptionFailed},
      {"legacy-encrypted, empty pass phrase", rsaLegacyEncrypted(), "", kDecryptionFailed},
      {"DEK-Info of an unknown cipher",
       pemOf("RSA PRIVATE KEY", pkcs1Der,
             "Proc-Type: 4,ENCRYPTED\nDEK-Info: RC2-CBC,0011223344556677\n"),
       kPassphrase, "encrypted private key uses unsupported cipher \"RC2-CBC\""},
      // Rule 3: not an RSA key in PKCS#8.
      {"EC in PKCS#8", pkcs8Pem(ec_), std::nullopt, kNotRsa},
      {"Ed25519 in PKCS#8", pkcs8Pem(ed25519_), std::nullopt, kNotRsa},
      {"EC first, RSA second", pkcs8Pem(ec_) + pkcs1, std::nullopt, kNotRsa},
      // Rule 3: neither structure (the DER variants are in private_key_der_test.cpp).
      {"EC in SEC1", traditionalPem(ec_), std::nullopt, kUnparseable},
      {"legacy-encrypted EC, with its pass phrase", ecLegacyEncrypted, kPassphrase, kUnparseable},
      {"encrypted PKCS#8", encryptedPkcs8, std::nullopt, kUnparseable},
      {"encrypted PKCS#8, with its pass phrase", encryptedPkcs8, kPassphrase, kUnparseable},
      {"certificate", certificatePem(rsa_), std::nullopt, kUnparseable},
      {"public key", publicKeyPem(rsa_), std::nullopt, kUnparseable},
      {"empty block", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----\n",
       std::nullopt, kUnparseable},
  };
  for (const auto& c : cases) {
    ERR_clear_error();
    const auto key = parsePrivateKey(c.pem, c.passphrase);
    ASSERT_FALSE(key.has_value()) << c.name;
    const std::string& message = key.error().message();
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(message.find(kPassphrase), std::string::npos) << c.name;
    for (const auto& line : base64Lines(c.pem)) {
      EXPECT_EQ(message.find(line.substr(0, 16)), std::string::npos) << c.name;
    }
    EXPECT_EQ(ERR_peek_error(), 0u) << c.name << ": OpenSSL errors left queued";
  }
}

// A caller's own queued errors survive a failed parse, and the parse's errors do not.
TEST_F(PrivateKeyRules, LeavesOpenSslErrorQueueAsFound) {
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 42);
  EXPECT_FALSE(parsePrivateKey(certificatePem(rsa_), std::nullopt).has_value());
  EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 42);
  EXPECT_EQ(ERR_get_error(), 0u);
}

}  // namespace
}  // namespace oci
