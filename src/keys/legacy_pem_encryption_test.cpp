#include "keys/legacy_pem_encryption.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "base/ascii.h"
#include "keys/pem_block.h"
#include "support/generated_keys.h"

namespace oci {
namespace {

using testing::generateRsaKey;
using testing::legacyWritingCipher;
using testing::privateDer;
using testing::traditionalPem;

constexpr std::string_view kDecryptionFailed =
    "private key decryption failed: incorrect pass phrase or corrupt key";
constexpr std::string_view kMalformed = "encrypted private key has a malformed DEK-Info header";

constexpr std::string_view kCiphers[] = {"DES-CBC", "DES-EDE3-CBC", "AES-128-CBC", "AES-192-CBC",
                                         "AES-256-CBC"};

// An encrypted block as OpenSSL writes it, split into what decryptLegacyPem takes.
struct Encrypted {
  std::string dekInfo;
  std::string ciphertext;
};

class LegacyPemEncryption : public ::testing::Test {
 protected:
  // Size does not matter here; a small key keeps the suite fast.
  static void SetUpTestSuite() { key_ = generateRsaKey(1024); }
  static void TearDownTestSuite() { key_.reset(); }

  static Encrypted encrypt(std::string_view cipherName, std::string_view passphrase) {
    const auto cipher = legacyWritingCipher(std::string(cipherName));
    const auto block = findFirstPemBlock(traditionalPem(key_, cipher.cipher.get(), passphrase));
    if (!block || !block->header("DEK-Info")) return {};
    return {*block->header("DEK-Info"), block->bytes};
  }

  static PrivateKey key_;
};
PrivateKey LegacyPemEncryption::key_;

TEST_F(LegacyPemEncryption, DecryptsWhatOpenSslEncryptedWithEachCipher) {
  const std::string expected = privateDer(key_.get());
  for (const std::string_view cipher : kCiphers) {
    for (const std::string_view passphrase : {"correct horse battery staple", ""}) {
      const Encrypted encrypted = encrypt(cipher, passphrase);
      ASSERT_TRUE(encrypted.dekInfo.starts_with(std::string(cipher) + ",")) << encrypted.dekInfo;
      const auto plaintext = decryptLegacyPem(encrypted.dekInfo, encrypted.ciphertext, passphrase);
      ASSERT_TRUE(plaintext.has_value()) << cipher << ": " << plaintext.error().message();
      EXPECT_EQ(*plaintext, expected) << cipher;
    }
  }
}

TEST_F(LegacyPemEncryption, DekInfoIgnoresCase) {
  Encrypted encrypted = encrypt("AES-128-CBC", "pw");
  encrypted.dekInfo = asciiLower(encrypted.dekInfo);
  const auto plaintext = decryptLegacyPem(encrypted.dekInfo, encrypted.ciphertext, "pw");
  ASSERT_TRUE(plaintext.has_value()) << plaintext.error().message();
  EXPECT_EQ(*plaintext, privateDer(key_.get()));
}

TEST_F(LegacyPemEncryption, RefusesWrongPassPhraseAndDamagedCiphertext) {
  for (const std::string_view cipher : kCiphers) {
    const Encrypted encrypted = encrypt(cipher, "right");
    struct Attempt {
      std::string_view name;
      std::string_view ciphertext;
      std::string_view passphrase;
    };
    const std::string_view whole = encrypted.ciphertext;
    const Attempt attempts[] = {
        {"wrong pass phrase", whole, "wrong"},
        {"empty pass phrase", whole, ""},
        {"pass phrase with a byte more", whole, "right!"},
        {"ciphertext cut by a byte", whole.substr(0, whole.size() - 1), "right"},
        {"ciphertext cut by a block", whole.substr(0, whole.size() - 16), "right"},
        {"no ciphertext", "", "right"},
    };
    for (const auto& a : attempts) {
      const auto plaintext = decryptLegacyPem(encrypted.dekInfo, a.ciphertext, a.passphrase);
      ASSERT_FALSE(plaintext.has_value()) << cipher << ", " << a.name;
      EXPECT_EQ(plaintext.error().message(), kDecryptionFailed) << cipher << ", " << a.name;
    }
  }
}

// An i2d function for PEM_ASN1_write_bio that writes the bytes of a std::string as they are.
int writeRaw(const void* object, unsigned char** out) {
  const auto& bytes = *static_cast<const std::string*>(object);
  if (out != nullptr && *out != nullptr) {
    std::copy(bytes.begin(), bytes.end(), *out);
    *out += bytes.size();
  }
  return static_cast<int>(bytes.size());
}

// Any key structure is one DER SEQUENCE; a plaintext that is not one means a wrong pass phrase
// whose padding happened to look right, even though here the pass phrase is the right one.
TEST(LegacyPemPlaintext, MustBeOneDerSequence) {
  struct Case {
    std::string_view name;
    std::string plaintext;
    bool accepted;
  };
  const Case cases[] = {
      {"one SEQUENCE", std::string("\x30\x03\x02\x01\x00", 5), true},
      {"a SEQUENCE and a byte after", std::string("\x30\x03\x02\x01\x00\x00", 6), false},
      {"a SEQUENCE cut short", std::string("\x30\x04\x02\x01\x00", 5), false},
      {"an OCTET STRING", std::string("\x04\x01\x00", 3), false},
  };
  const auto cipher = legacyWritingCipher("AES-128-CBC");
  for (const auto& c : cases) {
    const std::string pem = testing::written([&](BIO* bio) {
      return PEM_ASN1_write_bio(writeRaw, "X", bio, &c.plaintext, cipher.cipher.get(),
                                reinterpret_cast<const unsigned char*>("pw"), 2, nullptr, nullptr);
    });
    const auto block = findFirstPemBlock(pem);
    ASSERT_TRUE(block && block->header("DEK-Info")) << c.name;
    const auto plaintext = decryptLegacyPem(*block->header("DEK-Info"), block->bytes, "pw");
    ASSERT_EQ(plaintext.has_value(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(*plaintext, c.plaintext) << c.name;
    } else {
      EXPECT_EQ(plaintext.error().message(), kDecryptionFailed) << c.name;
    }
  }
}

TEST(LegacyPemDekInfo, RefusesMalformedOrUnsupportedHeaders) {
  struct Case {
    std::string_view dekInfo;
    std::string_view message;
  };
  const Case cases[] = {
      {"", kMalformed},
      {"AES-128-CBC", kMalformed},
      {"AES-128-CBC,", kMalformed},
      {"AES-128-CBC,00112233445566778899AABBCCDDEE", kMalformed},      // 15 bytes
      {"AES-128-CBC,00112233445566778899AABBCCDDEEFF00", kMalformed},  // 17 bytes
      {"AES-128-CBC,00112233445566778899AABBCCDDEEFF0", kMalformed},   // odd digit count
      {"AES-128-CBC,00112233445566778899AABBCCDDEEFG", kMalformed},
      {"AES-128-CBC, 00112233445566778899AABBCCDDEEFF", kMalformed},
      {"AES-128-CBC,00112233445566778899AABBCCDDEEFF,00", kMalformed},
      {"DES-EDE3-CBC,00112233445566778899AABBCCDDEEFF", kMalformed},  // an AES-sized IV
      {"DES-CBC,001122334455", kMalformed},
      {"RC2-CBC,0011223344556677", "encrypted private key uses unsupported cipher \"RC2-CBC\""},
      {"AES-128-GCM,00112233445566778899AABBCCDDEEFF",
       "encrypted private key uses unsupported cipher \"AES-128-GCM\""},
      {"AES-128-CBC ,00112233445566778899AABBCCDDEEFF",
       "encrypted private key uses unsupported cipher \"AES-128-CBC \""},
      {",00112233445566778899AABBCCDDEEFF", "encrypted private key uses unsupported cipher \"\""},
      {"\x1b[31m,00", "encrypted private key uses unsupported cipher \"\\x1b[31m\""},
  };
  const std::string ciphertext(32, 'x');
  for (const auto& c : cases) {
    const auto plaintext = decryptLegacyPem(c.dekInfo, ciphertext, "pw");
    ASSERT_FALSE(plaintext.has_value()) << c.dekInfo;
    EXPECT_EQ(plaintext.error().message(), c.message) << c.dekInfo;
  }
}

// Points OpenSSL's provider search at an empty folder for the life of the object.
class NoProviderModules {
 public:
  NoProviderModules() {
    if (const char* old = getenv("OPENSSL_MODULES")) old_ = old;
    setenv("OPENSSL_MODULES", "no-such-openssl-modules", 1);
  }
  ~NoProviderModules() {
    if (old_) {
      setenv("OPENSSL_MODULES", old_->c_str(), 1);
    } else {
      unsetenv("OPENSSL_MODULES");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(LegacyPemEncryption, SaysSoWhenTheLegacyProviderIsMissing) {
  const Encrypted encrypted = encrypt("DES-CBC", "pw");
  const NoProviderModules noModules;
  const auto plaintext = decryptLegacyPem(encrypted.dekInfo, encrypted.ciphertext, "pw");
  ASSERT_FALSE(plaintext.has_value());
  EXPECT_EQ(plaintext.error().message(),
            "encrypted private key uses cipher \"DES-CBC\", which this system's OpenSSL does not "
            "provide");
}

}  // namespace
}  // namespace oci
