#include "credentials/credential_chain.h"

#include <gtest/gtest.h>

#include "support/fake_environment.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

constexpr std::string_view kFullProfile =
    "[DEFAULT]\n"
    "tenancy=ocid1.tenancy.oc1..primary\n"
    "user=ocid1.user.oc1..primary\n"
    "fingerprint=aa:bb\n"
    "key_file=~/.oci/key.pem\n"
    "region=eu-frankfurt-1\n";

class ChainTest : public ::testing::Test {
 protected:
  DefaultCredentialChain chain() { return DefaultCredentialChain(environment, home, nullptr); }

  testing::TempDir dir;
  testing::FakeEnvironment environment;
  HomeDirectory home{[this] { return Result<std::string>(dir.path()); }};
};

TEST_F(ChainTest, PrimaryFileAnswersEverything) {
  dir.write(".oci/config", kFullProfile);
  dir.write(".oci/key.pem", testing::rsaPkcs1Pem());
  dir.write(".oraclebmc/config", "[DEFAULT]\ntenancy=secondary\n");
  environment.set("TF_VAR_tenancy_ocid", "terraform");
  const auto c = chain();
  EXPECT_EQ(c.tenancyID().value(), "ocid1.tenancy.oc1..primary");
  EXPECT_EQ(c.userID().value(), "ocid1.user.oc1..primary");
  EXPECT_EQ(c.keyFingerprint().value(), "aa:bb");
  EXPECT_EQ(c.region().value(), "eu-frankfurt-1");
  EXPECT_EQ(c.keyID().value(), "ocid1.tenancy.oc1..primary/ocid1.user.oc1..primary/aa:bb");
  EXPECT_TRUE(c.privateKey().has_value());
  EXPECT_TRUE(checkCredentials(c).has_value());
}

TEST_F(ChainTest, EachOperationAsksTheSourcesInOrderAndAfresh) {
  dir.write(".oraclebmc/config", "[DEFAULT]\ntenancy=secondary\n");
  environment.set("TF_VAR_tenancy_ocid", "terraform");
  environment.set("TF_VAR_user_ocid", "terraform-user");
  const auto c = chain();
  EXPECT_EQ(c.tenancyID().value(), "secondary");
  EXPECT_EQ(c.userID().value(), "terraform-user");  // the secondary file has no user

  dir.write(".oci/config", "[DEFAULT]\ntenancy=primary\n");  // appears mid-attempt
  EXPECT_EQ(c.tenancyID().value(), "primary");
  dir.write(".oci/config", "[DEFAULT]\ntenancy primary\n");  // broken: the next source answers
  EXPECT_EQ(c.tenancyID().value(), "secondary");
}

TEST_F(ChainTest, OciConfigFileStandsInOnlyForAMissingPrimary) {
  const std::string alternative = dir.write("elsewhere/config", "[DEFAULT]\ntenancy=alt\n");
  environment.set("OCI_CONFIG_FILE", alternative);
  EXPECT_EQ(chain().tenancyID().value(), "alt");
  EXPECT_EQ(primaryConfigFilePath(environment, home), alternative);

  environment.set("OCI_CONFIG_FILE", dir / "missing/config");
  EXPECT_EQ(primaryConfigFilePath(environment, home), dir / ".oci/config");

  environment.set("OCI_CONFIG_FILE", alternative);
  dir.write(".oci/config", "[DEFAULT]\ntenancy=primary\n");
  EXPECT_EQ(chain().tenancyID().value(), "primary");

  // A path whose status cannot be read for another reason than absence still counts.
  dir.remove(".oci/config");
  environment.set("OCI_CONFIG_FILE", alternative + "/not-a-folder");
  EXPECT_EQ(primaryConfigFilePath(environment, home), alternative + "/not-a-folder");
}

TEST_F(ChainTest, RegionFallsBackToOciRegion) {
  dir.write(".oci/config", "[DEFAULT]\ntenancy=t\n");
  EXPECT_EQ(chain().region().error().message(),
            "did not find a proper configuration for region, nor for OCI_REGION env var");
  environment.set("OCI_REGION", "us-ashburn-1");
  EXPECT_EQ(chain().region().value(), "us-ashburn-1");  // the file source takes it
  dir.remove(".oci/config");
  environment.set("OCI_REGION", "");
  EXPECT_EQ(chain().region().value(), "");  // set, even empty, answers for the whole chain
}

TEST_F(ChainTest, TerraformVariablesComeLast) {
  const std::string key = dir.write("tf/key.pem", testing::rsaPkcs8Pem());
  environment.set("TF_VAR_tenancy_ocid", "t");
  environment.set("TF_VAR_user_ocid", "u");
  environment.set("TF_VAR_fingerprint", "f");
  environment.set("TF_VAR_region", "r");
  environment.set("TF_VAR_private_key_path", "~/tf/key.pem");
  const auto c = chain();
  EXPECT_EQ(c.keyID().value(), "t/u/f");
  EXPECT_EQ(c.region().value(), "r");
  EXPECT_TRUE(c.privateKey().has_value());
  environment.set("TF_VAR_fingerprint", "");
  EXPECT_EQ(c.keyID().error().message(), "did not find a proper configuration for key id");
}

TEST_F(ChainTest, NothingConfiguredGivesEachOperationsMessage) {
  const auto c = chain();
  EXPECT_EQ(c.tenancyID().error().message(), "did not find a proper configuration for tenancy");
  EXPECT_EQ(c.userID().error().message(), "did not find a proper configuration for user");
  EXPECT_EQ(c.keyFingerprint().error().message(),
            "did not find a proper configuration for keyFingerprint");
  EXPECT_EQ(c.keyID().error().message(), "did not find a proper configuration for key id");
  EXPECT_EQ(c.privateKey().error().message(),
            "did not find a proper configuration for private key");
  EXPECT_EQ(c.authType().error().message(), "did not find a proper configuration for auth type");
  EXPECT_EQ(checkCredentials(c).error().message(),
            "did not find a proper configuration for tenancy");
}

TEST_F(ChainTest, PassPhraseDecryptsTheKeyFile) {
  dir.write(".oci/config", std::string(kFullProfile) + "pass_phrase=s3cret\n");
  dir.write(".oci/key.pem", testing::rsaLegacyEncryptedPem("s3cret"));
  EXPECT_TRUE(chain().privateKey().has_value());
  dir.write(".oci/key.pem", testing::rsaLegacyEncryptedPem("other"));
  EXPECT_FALSE(chain().privateKey().has_value());
}

TEST_F(ChainTest, AuthTypeComesFromThePrimaryFileOnly) {
  dir.write(".oraclebmc/config", "[DEFAULT]\nauthentication_type=instance_principal\n");
  EXPECT_FALSE(chain().authType().has_value());

  dir.write(".oci/config", "[DEFAULT]\nauthentication_type=instance_principal\n");
  const auto type = chain().authType();
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(type->kind, "instance_principal");
  EXPECT_TRUE(type->fromConfigFile);
  EXPECT_EQ(type->token, std::nullopt);

  dir.write(".oci/config",
            "[DEFAULT]\nauthentication_type=instance_principle_delegation_token\n"
            "delegation_token_file=~/token\n");
  dir.write("token", "tok-123\n");
  EXPECT_EQ(chain().authType().value().token, "tok-123");
}

TEST_F(ChainTest, HomeFallsBackToHomeThenUserProfile) {
  HomeDirectory noDatabase([] { return Result<std::string>(fail("user: unknown userid 7")); });
  environment.set("USERPROFILE", "/users/ann");
  EXPECT_EQ(secondaryConfigFilePath(environment, noDatabase), "/users/ann/.oraclebmc/config");
  environment.set("HOME", "/home/ann");
  EXPECT_EQ(secondaryConfigFilePath(environment, noDatabase), "/home/ann/.oraclebmc/config");
}

TEST_F(ChainTest, DiagnosticsNameEachSourcesReasonButNoValue) {
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger diagnostics(clock, sink);
  dir.write(".oci/config", "[DEFAULT]\npass_phrase=hunter2\npass_phrase=hunter3\n");
  const DefaultCredentialChain c(environment, home, &diagnostics);
  EXPECT_FALSE(c.tenancyID().has_value());
  ASSERT_EQ(sink.writes.size(), 1u);
  const std::string line = sink.writes[0].substr(20);
  EXPECT_EQ(line, "credential chain: did not find a proper configuration for tenancy; tried: " +
                      (dir / ".oci/config") +
                      ": line 3: \"pass_phrase\" is set twice in [DEFAULT]; open " +
                      (dir / ".oraclebmc/config") +
                      ": no such file or directory; TF_VAR_tenancy_ocid is not set\n");
  EXPECT_EQ(line.find("hunter"), std::string::npos);
}

TEST_F(ChainTest, DiagnosticsSayWhyADelegationTokenWasNotRead) {
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger diagnostics(clock, sink);
  dir.write(".oci/config",
            "[DEFAULT]\nauthentication_type=instance_principle_delegation_token\n"
            "delegation_token_file=" +
                (dir / "missing-token") + "\n");
  const DefaultCredentialChain c(environment, home, &diagnostics);
  EXPECT_EQ(c.authType().error().message(), "did not find a proper configuration for auth type");
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0].substr(20),
            "credential chain: did not find a proper configuration for auth type; tried: open " +
                (dir / "missing-token") + ": no such file or directory\n");
}

// Every file the chain reads is refused at its limit, so a path to an endless device (or a
// huge file) costs one megabyte at most: a configuration file, the key file a profile or a
// variable names, and a delegation token.
TEST_F(ChainTest, FilesAreRefusedAtTheirLimit) {
  constexpr std::string_view kEndless = "read /dev/zero: file is larger than 1 MiB";
  const auto endlessFile = makeConfigFileCredentials([] { return "/dev/zero"; }, environment, home);
  EXPECT_EQ(endlessFile->tenancyID().error().message(), kEndless);

  const std::string config = dir.write("config",
                                       "[DEFAULT]\nkey_file=/dev/zero\n"
                                       "authentication_type=instance_principle_delegation_token\n"
                                       "delegation_token_file=/dev/zero\n");
  const auto profile = makeConfigFileCredentials([config] { return config; }, environment, home);
  EXPECT_EQ(profile->privateKey().error().message(), kEndless);
  EXPECT_EQ(profile->authType().error().message(), kEndless);

  environment.set("TF_VAR_private_key_path", "/dev/zero");
  EXPECT_EQ(makeTerraformVariableCredentials(environment, home)->privateKey().error().message(),
            kEndless);
}

}  // namespace
}  // namespace oci
