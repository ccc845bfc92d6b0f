#include "keys/private_key_cache.h"

#include <gtest/gtest.h>

#include "support/test_keys.h"

namespace oci {
namespace {

TEST(PrivateKeyCache, TheSameTextGivesTheSameKeyAndAnyChangeParsesAnew) {
  PrivateKeyCache cache;
  const PrivateKey first = cache.parse(testing::rsaPkcs1Pem(), std::nullopt).value();
  EXPECT_EQ(cache.parse(testing::rsaPkcs1Pem(), std::nullopt).value().get(), first.get());

  // The same key in another form is another text: parsed, and the first key is let go, so
  // asking for its text again parses it again (`first` keeps the old object alive meanwhile).
  const PrivateKey other = cache.parse(testing::rsaPkcs8Pem(), std::nullopt).value();
  EXPECT_NE(other.get(), first.get());
  const PrivateKey again = cache.parse(testing::rsaPkcs1Pem(), std::nullopt).value();
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(EVP_PKEY_eq(again.get(), first.get()), 1);
  EXPECT_NE(cache.parse(testing::rsaPkcs1Pem() + "\n", std::nullopt).value().get(), again.get());
}

TEST(PrivateKeyCache, ThePassPhraseIsPartOfWhatIsCompared) {
  PrivateKeyCache cache;
  const std::string encrypted = testing::rsaLegacyEncryptedPem("pw");
  ASSERT_TRUE(cache.parse(encrypted, "pw").has_value());
  for (const std::optional<std::string_view> other :
       {std::optional<std::string_view>(), std::optional<std::string_view>("wrong"),
        std::optional<std::string_view>("")}) {
    EXPECT_FALSE(cache.parse(encrypted, other).has_value()) << other.value_or("(none)");
  }
  EXPECT_EQ(cache.parse(encrypted, std::nullopt).error().message(), kPassphraseRequiredText);
}

TEST(PrivateKeyCache, ErrorsAreNeverKept) {
  PrivateKeyCache cache;
  const PrivateKey good = cache.parse(testing::rsaPkcs1Pem(), std::nullopt).value();
  for (int i = 0; i < 2; ++i) {
    const auto refused = cache.parse(testing::ecPkcs8Pem(), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), kNotRsaInPkcs8Text);
  }
  // The good key was let go when the text changed: it is parsed anew.
  EXPECT_NE(cache.parse(testing::rsaPkcs1Pem(), std::nullopt).value().get(), good.get());
}

}  // namespace
}  // namespace oci
