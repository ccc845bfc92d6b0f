#include "credentials/config_provider.h"

#include <gtest/gtest.h>

#include "credentials/settings_credentials.h"
#include "support/fake_environment.h"
#include "support/fakes.h"
#include "support/generated_keys.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

class LoadCredentialsTest : public ::testing::Test {
 protected:
  Config settings(std::string keyFile) {
    Config cfg;
    cfg.TenancyID = "ocid1.tenancy.oc1..t";
    cfg.UserID = "ocid1.user.oc1..u";
    cfg.Region = "eu-frankfurt-1";
    cfg.KeyFingerprint = "aa:bb";
    cfg.PrivateKeyFilename = std::move(keyFile);
    return cfg;
  }

  Result<std::unique_ptr<CredentialsProvider>> build(const Config& cfg) {
    return buildConfigProvider(cfg, environment, home, logger);
  }

  std::string log() const {
    std::string text;
    for (const auto& w : sink.writes) text += w.substr(20);
    return text;
  }

  testing::TempDir dir;
  testing::FakeEnvironment environment;
  HomeDirectory home{[this] { return Result<std::string>(dir.path()); }};
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger logger{clock, sink};
};

TEST_F(LoadCredentialsTest, UnreadableKeyFileEndsTheAttemptWithoutFallback) {
  struct Case {
    std::string keyFile, error;
  };
  const Case cases[] = {
      {"~/missing.pem", "open " + (dir / "missing.pem") + ": no such file or directory"},
      {"", "open : no such file or directory"},
      {dir.path(), "read " + dir.path() + ": is a directory"},
      {"/dev/zero", "read /dev/zero: file is larger than 1 MiB"},
  };
  dir.write(".oci/config", "[DEFAULT]\ntenancy=t\n");  // never consulted
  for (const auto& c : cases) {
    const auto provider = build(settings(c.keyFile));
    ASSERT_FALSE(provider.has_value()) << c.keyFile;
    EXPECT_EQ(provider.error().message(), c.error);
  }
  EXPECT_EQ(log(), "");
}

TEST_F(LoadCredentialsTest, TildeWithoutAUserLeavesTheEmptyPath) {
  HomeDirectory unknown([] { return Result<std::string>(fail("user: unknown userid 9")); });
  const auto provider = buildConfigProvider(settings("~/key.pem"), environment, unknown, logger);
  ASSERT_FALSE(provider.has_value());
  EXPECT_EQ(provider.error().message(), "open : no such file or directory");
}

TEST_F(LoadCredentialsTest, GoodSettingsAreUsedAsTheyAre) {
  dir.write("keys/api.pem", "notes before the key\n" + testing::rsaPkcs1Pem());
  const auto provider = build(settings("~/keys/api.pem"));
  ASSERT_TRUE(provider.has_value()) << provider.error().message();
  EXPECT_NE(dynamic_cast<SettingsCredentials*>(provider->get()), nullptr);
  EXPECT_EQ((*provider)->keyID().value(), "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb");
  EXPECT_EQ(log(), "");
}

TEST_F(LoadCredentialsTest, UnusableSettingsFallBackToTheChain) {
  dir.write("encrypted.pem", testing::rsaLegacyEncryptedPem("pw"));
  dir.write("ec.pem", testing::ecPkcs8Pem());
  dir.write("good.pem", testing::rsaPkcs8Pem());
  Config noTenancy = settings(dir / "good.pem");
  noTenancy.TenancyID.clear();
  Config blankRegion = settings(dir / "good.pem");
  blankRegion.Region += " ";
  for (const Config& cfg :
       {settings(dir / "encrypted.pem"), settings(dir / "ec.pem"), noTenancy, blankRegion}) {
    sink.writes.clear();
    const auto provider = build(cfg);
    ASSERT_TRUE(provider.has_value());
    EXPECT_NE(dynamic_cast<DefaultCredentialChain*>(provider->get()), nullptr);
    EXPECT_EQ(log(), "The config specified in .env is not valid, trying the default oci config\n");
    EXPECT_EQ((*provider)->tenancyID().error().message(),
              "did not find a proper configuration for tenancy");
  }
}

TEST_F(LoadCredentialsTest, DiagnosticsSwitchMakesTheChainExplain) {
  dir.write("ec.pem", testing::ecPkcs8Pem());
  for (const char* off : {"", "0", "false"}) {
    environment.set("OCI_LAUNCHER_DEBUG", off);
    sink.writes.clear();
    (void)build(settings(dir / "ec.pem")).value()->tenancyID();
    EXPECT_EQ(sink.writes.size(), 1u) << "only the fallback line with '" << off << "'";
  }
  environment.set("OCI_LAUNCHER_DEBUG", "1");
  sink.writes.clear();
  (void)build(settings(dir / "ec.pem")).value()->tenancyID();
  ASSERT_EQ(sink.writes.size(), 3u);  // the fallback line, the key file's reason, the chain's
  EXPECT_TRUE(sink.writes[2].substr(20).starts_with(
      "credential chain: did not find a proper configuration for tenancy; tried: open "))
      << sink.writes[2];
}

// With the switch, a key file the key rules refuse says why after the fallback line, by the
// rules' own message; settings that fail for another reason add nothing.
TEST_F(LoadCredentialsTest, DiagnosticsSwitchNamesWhyTheKeyFileCannotBeUsed) {
  const PrivateKey ed25519 = testing::generateEd25519Key();
  const PrivateKey rsa = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
  struct Case {
    std::string name, pem, reason;  // reason empty: no line
  };
  const Case cases[] = {
      {"empty.pem", "", "PEM data was not found in buffer"},
      {"public.pem", testing::publicKeyPem(rsa), "failed to parse private key"},
      {"ec.pem", testing::ecPkcs8Pem(), "unsupportesd private key type in PKCS8 wrapping"},
      {"ed25519.pem", testing::pkcs8Pem(ed25519),
       "unsupportesd private key type in PKCS8 wrapping"},
      {"encrypted-pkcs8.pem", testing::encryptedPkcs8Pem(rsa, "pw"), "failed to parse private key"},
      {"legacy-encrypted.pem", testing::rsaLegacyEncryptedPem("pw"),
       "private key password is required for encrypted private keys"},
      {"good.pem", testing::rsaPkcs8Pem(), ""},
  };
  environment.set("OCI_LAUNCHER_DEBUG", "1");
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.pem);
    Config cfg = settings(path);
    if (c.reason.empty()) cfg.UserID.clear();
    sink.writes.clear();
    ASSERT_TRUE(build(cfg).has_value()) << c.name;
    std::string want(kFallbackLine);
    want += "\n";
    if (!c.reason.empty())
      want += "settings credentials: key file " + path + ": " + c.reason + "\n";
    EXPECT_EQ(log(), want) << c.name;
  }
}

}  // namespace
}  // namespace oci
