/*
 * Builds credentials straight from strings and checks the answers, the errors and the sharing of
 * the parsed key. Construction succeeds even with unusable values, so the failures are looked for
 * in checkCredentials and in the accessors.
 */
#include "credentials/settings_credentials.h"

#include <gtest/gtest.h>

#include "support/test_keys.h"

namespace oci {
namespace {

// The default key is a usable one, so a test that names no key can fail only over the other four
// values.
SettingsCredentials make(std::string tenancy, std::string user, std::string region,
                         std::string fingerprint, std::string pem = testing::rsaPkcs1Pem()) {
  return SettingsCredentials(std::move(tenancy), std::move(user), std::move(region),
                             std::move(fingerprint), std::move(pem));
}

TEST(SettingsCredentials, AnswersWhatTheSettingsHold) {
  const auto c = make("t", "u", "eu-frankfurt-1", "aa:bb");
  EXPECT_EQ(c.keyID().value(), "t/u/aa:bb");
  EXPECT_EQ(c.region().value(), "eu-frankfurt-1");
  EXPECT_TRUE(c.privateKey().has_value());
  const AuthType type = c.authType().value();
  EXPECT_EQ(type.kind, "unknown_auth_type");
  // Together with the kind, this keeps a signer from turning to instance principals for
  // credentials built from settings.
  EXPECT_FALSE(type.fromConfigFile);
  EXPECT_TRUE(checkCredentials(c).has_value());
}

TEST(SettingsCredentials, CheckReportsTheFirstUnusableValue) {
  struct Case {
    std::string tenancy, user, region, fingerprint, pem;
    std::string_view error;
  };
  const std::string key = testing::rsaPkcs1Pem();
  // The first two rows leave several values empty and so show which is reported first: tenancy
  // before user, user before the rest. The later rows spoil one value each. The region rows put a
  // blank at the end and in the middle, since neither is trimmed away.
  const Case cases[] = {
      {"", "", "", "", key, "tenancy OCID can not be empty"},
      {"t", "", "", "", key, "user OCID can not be empty"},
      {"t", "u", "r", "", key, "fingerprint can not be empty"},
      {"t", "u", "", "f", key, "region can not be empty or have spaces"},
      {"t", "u", "eu-frankfurt-1 ", "f", key, "region can not be empty or have spaces"},
      {"t", "u", "eu\tfrankfurt", "f", key, "region can not be empty or have spaces"},
      {"t", "u", "eu-frankfurt-1\n", "f", key, "region can not be empty or have spaces"},
      {"t", "u", "r", "f", "no key here", "PEM data was not found in buffer"},
      {"t", "u", "r", "f", testing::rsaLegacyEncryptedPem("pw"),
       "private key password is required for encrypted private keys"},
      {"t", "u", "r", "f", testing::ecPkcs8Pem(),
       "unsupportesd private key type in PKCS8 wrapping"},
  };
  for (const auto& c : cases) {
    // The key's error also surfaces here: a text without PEM data gets through the constructor and
    // is refused by the check.
    const Status check = checkCredentials(make(c.tenancy, c.user, c.region, c.fingerprint, c.pem));
    ASSERT_FALSE(check.has_value()) << c.error;
    EXPECT_EQ(check.error().message(), c.error);
  }
  // keyID reports the first of its three parts that is missing.
  EXPECT_EQ(make("t", "", "r", "").keyID().error().message(), "user OCID can not be empty");
}

// Every signature of an attempt asks for the key; the text is parsed once, so each call hands
// out the one key (its set-up for signing done once), and a text that is no key fails alike at
// every call.
TEST(SettingsCredentials, EveryCallHandsOutTheKeyParsedOnce) {
  const auto c = make("t", "u", "eu-frankfurt-1", "aa:bb");
  const auto first = c.privateKey();
  const auto second = c.privateKey();
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Compares the pointers, not the key material: two separate parses of the same text would give
  // equal keys at different addresses and fail here.
  EXPECT_EQ(first->get(), second->get());
  const auto broken = make("t", "u", "eu-frankfurt-1", "aa:bb", "no key here");
  // Two calls show that the kept error is still there after it has been handed out once.
  for (int call = 0; call < 2; ++call) {
    const auto key = broken.privateKey();
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().message(), "PEM data was not found in buffer");
  }
}

}  // namespace
}  // namespace oci
