/*
 * Checks which credentials an attempt ends up with: the settings' own, the default chain, or the
 * instance's. Key files and .oci/config are written to a temporary directory that serves as the
 * home, the choice is built through the fake services, and the tests then look at its source, its
 * signer and the log. An unreadable key file must end in an error, while a readable but unusable
 * one must fall back to the chain. The last tests compare key objects by address to show when a
 * key file is parsed again.
 */
#include "credentials/config_provider.h"

#include <gtest/gtest.h>

#include "credentials/credential_chain.h"
#include "credentials/settings_credentials.h"
#include "support/fake_services.h"
#include "support/generated_keys.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

class LoadCredentialsTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  // Makes the temporary directory the home, so "~" and ".oci/config" resolve inside it. This is
  // done in the body because `dir`, a member, is constructed only after the base that holds
  // homePath.
  LoadCredentialsTest() { homePath = dir.path(); }

  // Complete settings apart from the key file, so a test that clears or alters one field knows
  // what the refusal is about.
  Config settings(std::string keyFile) {
    Config cfg;
    cfg.TenancyID = "ocid1.tenancy.oc1..t";
    cfg.UserID = "ocid1.user.oc1..u";
    cfg.Region = "eu-frankfurt-1";
    cfg.KeyFingerprint = "aa:bb";
    cfg.PrivateKeyFilename = std::move(keyFile);
    return cfg;
  }

  // The choice, and what an attempt logs of it.
  Result<CredentialChoice> build(const Config& cfg) {
    // A failed build logs nothing here, which is why the tests of unreadable files expect an empty
    // log.
    auto choice = buildConfigProvider(cfg, services);
    if (choice) logCredentialChoice(*choice, logger);
    return choice;
  }

  std::string log() const {
    std::string text;
    // Drops the first 20 characters of each write, the part the tests do not compare. A shorter
    // write would make substr throw.
    for (const auto& w : sink.writes) text += w.substr(20);
    return text;
  }

  testing::TempDir dir;
};

TEST_F(LoadCredentialsTest, UnreadableKeyFileEndsTheAttemptWithoutFallback) {
  struct Case {
    std::string keyFile, error;
  };
  // The cases fail at different steps: the first two on opening, the directory on reading, and
  // /dev/zero on the size limit, as it never ends. The first also shows that the message carries
  // the expanded path, not the "~".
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
  // A home directory whose lookup fails, so that expanding "~" has nothing to put in its place.
  HomeDirectory unknown([] { return Result<std::string>(fail("user: unknown userid 9")); });
  // The arguments go by position and repeat the fixture's services except for the home; a change
  // to the order in Services must be followed here.
  Services withoutUser{
      clock, sleeper, random, logger, environment, unknown, transport, regions, instancePrincipals,
      keys};
  // Called directly, since build() would use the fixture's services and their working home.
  const auto provider = buildConfigProvider(settings("~/key.pem"), withoutUser);
  ASSERT_FALSE(provider.has_value());
  EXPECT_EQ(provider.error().message(), "open : no such file or directory");
}

TEST_F(LoadCredentialsTest, GoodSettingsAreUsedAsTheyAre) {
  // Text ahead of the PEM block must not stop the key from being found.
  dir.write("keys/api.pem", "notes before the key\n" + testing::rsaPkcs1Pem());
  const auto provider = build(settings("~/keys/api.pem"));
  ASSERT_TRUE(provider.has_value()) << provider.error().message();
  EXPECT_EQ(provider->source, CredentialSource::kSettings);
  EXPECT_EQ(provider->settingsRefused, std::nullopt);
  // The cast gives null for any other provider, so this tells the settings' credentials from the
  // chain.
  EXPECT_NE(dynamic_cast<SettingsCredentials*>(provider->credentials.get()), nullptr);
  // The signer points into the provider the choice owns, and this must still hold after the choice
  // has been moved out of the functions that built it.
  EXPECT_EQ(&provider->signer.credentials(), provider->credentials.get());
  // The key ID is tenancy, user and fingerprint joined by slashes.
  EXPECT_EQ(provider->credentials->keyID().value(), "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb");
  EXPECT_EQ(log(), "");
}

TEST_F(LoadCredentialsTest, UnusableSettingsFallBackToTheChain) {
  dir.write("encrypted.pem", testing::rsaLegacyEncryptedPem("pw"));
  dir.write("ec.pem", testing::ecPkcs8Pem());
  dir.write("good.pem", testing::rsaPkcs8Pem());
  // Uses a good key, so that the empty tenancy is the only ground for refusal.
  Config noTenancy = settings(dir / "good.pem");
  noTenancy.TenancyID.clear();
  Config blankRegion = settings(dir / "good.pem");
  // One trailing space is enough for the region to be refused.
  blankRegion.Region += " ";
  const struct {
    Config settings;
    std::string_view refused;
  } cases[] = {
      {settings(dir / "encrypted.pem"), kPassphraseRequiredText},
      {settings(dir / "ec.pem"), kNotRsaInPkcs8Text},
      {noTenancy, "tenancy OCID can not be empty"},
      {blankRegion, "region can not be empty or have spaces"},
  };
  for (const auto& c : cases) {
    // The sink gathers writes across cases, so it is emptied before each one.
    sink.writes.clear();
    const auto provider = build(c.settings);
    ASSERT_TRUE(provider.has_value());
    EXPECT_EQ(provider->source, CredentialSource::kConfigChain);
    // The fallback to an empty Error turns an unset refusal into a plain mismatch instead of a
    // read of an empty optional.
    EXPECT_EQ(provider->settingsRefused.value_or(Error("")).message(), c.refused);
    EXPECT_NE(dynamic_cast<DefaultCredentialChain*>(provider->credentials.get()), nullptr);
    EXPECT_EQ(&provider->signer.credentials(), provider->credentials.get());
    EXPECT_EQ(provider->signer.session(), nullptr);
    EXPECT_EQ(log(), "The config specified in .env is not valid, trying the default oci config\n");
    // The temporary home has no .oci/config, so the chain is chosen although it cannot name a
    // tenancy. The choice does not check the chain; the failure shows only when it is asked.
    EXPECT_EQ(provider->credentials->tenancyID().error().message(),
              "did not find a proper configuration for tenancy");
  }
}

TEST_F(LoadCredentialsTest, DiagnosticsSwitchMakesTheChainExplain) {
  dir.write("ec.pem", testing::ecPkcs8Pem());
  // Each of these values must count as off. Asking for the tenancy afterwards gives the chain its
  // chance to log, so a single write shows that it stayed silent.
  for (const char* off : {"", "0", "false"}) {
    environment.set("OCI_LAUNCHER_DEBUG", off);
    sink.writes.clear();
    (void)build(settings(dir / "ec.pem")).value().credentials->tenancyID();
    EXPECT_EQ(sink.writes.size(), 1u) << "only the fallback line with '" << off << "'";
  }
  environment.set("OCI_LAUNCHER_DEBUG", "1");
  sink.writes.clear();
  (void)build(settings(dir / "ec.pem")).value().credentials->tenancyID();
  // The fallback line, the key file's reason, why the chain names no authentication kind (no
  // configuration file), then the chain's reason for the tenancy, asked later.
  ASSERT_EQ(sink.writes.size(), 4u);
  // The third write, logged with the choice itself; the one after it comes from the chain when
  // tenancyID() is called.
  EXPECT_EQ(sink.writes[2].substr(20),
            "credential chain: did not find a proper configuration for auth type; tried: open " +
                (dir / ".oci/config") + ": no such file or directory\n");
  EXPECT_TRUE(sink.writes[3].substr(20).starts_with(
      "credential chain: did not find a proper configuration for tenancy; tried: open "))
      << sink.writes[3];
}

// With the switch, a key file the key rules refuse says why after the fallback line, by the
// rules' own message; settings that fail for another reason add nothing.
TEST_F(LoadCredentialsTest, DiagnosticsSwitchNamesWhyTheKeyFileCannotBeUsed) {
  const PrivateKey ed25519 = testing::generateEd25519Key();
  // Serves as the source for the public and the encrypted PEM below, which must be refused
  // although the key itself is usable.
  const PrivateKey rsa = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
  struct Case {
    std::string name, pem, reason;  // reason empty: no line
  };
  // Unsupported and damaged input share a few messages: EC and Ed25519 keys get the same text, and
  // so do a public key and an encrypted PKCS#8 one.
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
  // A configuration file that can be read keeps the chain's own line out of the log, leaving only
  // the key file's reason to compare.
  dir.write(".oci/config", "[DEFAULT]\ntenancy=t\n");  // names no kind, and says nothing of it
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.pem);
    Config cfg = settings(path);
    // The good key would pass the check and give no fallback at all, so the user is cleared to
    // have the settings refused for a reason other than the key.
    if (c.reason.empty()) cfg.UserID.clear();
    sink.writes.clear();
    ASSERT_TRUE(build(cfg).has_value()) << c.name;
    std::string want(kFallbackLine);
    want += "\n";
    if (!c.reason.empty())
      want += "settings credentials: key file " + path + ": " + c.reason + "\n";
    // Compares the whole log, so an extra line or a wrong order fails too.
    EXPECT_EQ(log(), want) << c.name;
  }
}

// The chain's primary file decides whether the instance signs; settings that pass their check
// never lead there. Nothing is sent while choosing.
TEST_F(LoadCredentialsTest, TheConfigurationFileCanChooseInstancePrincipals) {
  dir.write("ec.pem", testing::ecPkcs8Pem());
  dir.write("good.pem", testing::rsaPkcs8Pem());
  // The newline at the end must not become part of the token: the case below expects "obo-token".
  dir.write("obo", "obo-token\n");
  struct Case {
    std::string profile, keyFile;
    CredentialSource source;
    std::optional<std::string> oboToken;
  };
  // The last case pairs a good key with a profile that asks for instance principals, to show that
  // the profile has no say once the settings pass.
  const Case cases[] = {
      {"", "ec.pem", CredentialSource::kConfigChain, std::nullopt},
      {"authentication_type=instance_principal\n", "ec.pem", CredentialSource::kInstancePrincipals,
       std::nullopt},
      {"authentication_type=instance_principle_delegation_token\ndelegation_token_file=" +
           (dir / "obo") + "\n",
       "ec.pem", CredentialSource::kInstancePrincipals, "obo-token"},
      {"authentication_type=instance_principal\n", "good.pem", CredentialSource::kSettings,
       std::nullopt},
  };
  for (const Case& c : cases) {
    dir.write(".oci/config", "[DEFAULT]\n" + c.profile);
    sink.writes.clear();
    const auto choice = build(settings(dir / c.keyFile));
    ASSERT_TRUE(choice.has_value()) << c.profile;
    EXPECT_EQ(choice->source, c.source) << c.profile;
    EXPECT_EQ(choice->signer.oboToken(), c.oboToken) << c.profile;
    const bool instance = c.source == CredentialSource::kInstancePrincipals;
    // When the instance signs, the session must be the fixture's own object, not a copy.
    EXPECT_EQ(choice->signer.session(), instance ? &instancePrincipals : nullptr) << c.profile;
    // Under instance principals the signer uses credentials other than the chain, though the
    // choice still owns the chain. In the other cases the two addresses are the same.
    EXPECT_EQ(&choice->signer.credentials() == choice->credentials.get(), !instance) << c.profile;
    EXPECT_EQ(log(),
              c.source == CredentialSource::kSettings ? "" : std::string(kFallbackLine) + "\n")
        << c.profile;
  }
  // Checked once after the loop, so it covers all four choices.
  EXPECT_TRUE(transport.requests.empty());
}

// The key is parsed again only when the key file's bytes change: the same key object signs
// attempt after attempt, and a replaced file gives the new key at the next choice.
TEST_F(LoadCredentialsTest, AnUnchangedKeyFileGivesTheKeyOfTheAttemptBefore) {
  const std::string path = dir.write("key.pem", testing::rsaPkcs1Pem());
  // Goes through a full choice each time, as a new attempt would. The key is returned by value
  // because the choice it came from is gone when the lambda returns.
  const auto keyOf = [&] {
    return build(settings(path)).value().credentials->privateKey().value();
  };
  // Held until the end of the test, so a later key cannot take over its address and make the
  // comparisons misleading.
  const PrivateKey first = keyOf();
  EXPECT_EQ(keyOf().get(), first.get());
  dir.write("key.pem", testing::rsaPkcs8Pem());
  const PrivateKey replaced = keyOf();
  EXPECT_NE(replaced.get(), first.get());
  EXPECT_EQ(keyOf().get(), replaced.get());
  // A key of the wrong kind in the same file must lead to the fallback; the RSA key parsed before
  // may not stand in for it.
  dir.write("key.pem", testing::ecPkcs8Pem());
  EXPECT_EQ(build(settings(path)).value().source, CredentialSource::kConfigChain);
}

// The chain's key file goes through the same cache: the signatures of an attempt share one key
// while the file stays the same, and an edited file counts at the next signature.
TEST_F(LoadCredentialsTest, TheChainsKeyFileIsParsedAgainOnlyWhenItChanges) {
  const std::string key = dir.write("chain.pem", testing::rsaPkcs1Pem());
  dir.write(".oci/config",
            "[DEFAULT]\ntenancy=t\nuser=u\nfingerprint=f\nregion=r\nkey_file=" + key + "\n");
  // The EC key has the settings refused, which brings in the chain and its own key file. The
  // choice is moved out of the result, as its unique_ptr cannot be copied.
  const auto choice = build(settings(dir.write("ec.pem", testing::ecPkcs8Pem()))).value();
  ASSERT_EQ(choice.source, CredentialSource::kConfigChain);
  const PrivateKey first = choice.credentials->privateKey().value();
  EXPECT_EQ(choice.credentials->privateKey().value().get(), first.get());
  dir.write("chain.pem", testing::rsaPkcs8Pem());
  // The same choice is asked again without being rebuilt, so the chain has to look at its key file
  // on each request for the key.
  EXPECT_NE(choice.credentials->privateKey().value().get(), first.get());
}

}  // namespace
}  // namespace oci
