#include "check/credential_checks.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/file.h"
#include "base/format.h"
#include "credentials/config_provider.h"
#include "credentials/credential_chain.h"
#include "credentials/expand.h"
#include "credentials/settings_credentials.h"
#include "keys/fingerprint.h"
#include "launcher/prepare_attempt.h"
#include "settings/load_config.h"

namespace oci {
namespace {

constexpr std::string_view kPassphraseRequired =
    "private key password is required for encrypted private keys";

// Collects what buildConfigProvider logs, which the check reports in its own words.
class CollectingSink final : public LogSink {
 public:
  void write(std::string_view text) override { lines.emplace_back(text); }
  bool saw(std::string_view line) const {
    for (const std::string& l : lines) {
      if (l.find(line) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// The key file as the launcher reads it; false when it cannot be read, which ends an attempt.
bool checkKeyFile(CheckState& state, std::string& pem) {
  const std::string path =
      expand(state.settings.PrivateKeyFilename, state.services.home).value_or("");
  auto read = readWholeFile(path, kKeyFileLimit);
  if (!read) {
    state.report.fail("key file", read.error().message(),
                      "set OCI_PRIVATE_KEY_FILENAME to the API key's private PEM file (a path "
                      "from this folder, or ~/...); the launcher reads it at every attempt");
    return false;
  }
  pem = std::move(*read);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    state.report.warn(
        "key file",
        format("%s is readable by group or others (mode %s)", {path, octal(info.st_mode)}),
        "chmod 600 " + path);
  } else {
    state.report.ok("key file", path + " is readable by its owner only");
  }
  return true;
}

std::string_view setting(const CheckState& state, std::string_view variable,
                         std::string_view configKey) {
  return state.source == CredentialSource::kSettings ? variable : configKey;
}

std::string keyAdvice(bool fromSettings, const std::string& reason) {
  if (reason == kPassphraseRequired) {
    return fromSettings
               ? "the key is encrypted and .env has no pass phrase: decrypt it (openssl rsa -in "
                 "KEY -out KEY.plain) or use ~/.oci/config with pass_phrase"
               : "the key is encrypted: set pass_phrase in the OCI configuration file's profile";
  }
  return fromSettings
             ? "OCI_PRIVATE_KEY_FILENAME must name the RSA private key (PEM) whose public half "
               "is uploaded to the user"
             : "key_file (and pass_phrase) in the OCI configuration file must give the RSA "
               "private key whose public half is uploaded to the user";
}

void checkFingerprint(CheckState& state, const PrivateKey& key) {
  const auto configured = state.credentials->keyFingerprint();
  auto actual = apiKeyFingerprint(key);
  if (!configured || !actual) {
    state.report.fail("fingerprint", (!actual ? actual.error() : configured.error()).message(),
                      "set the key's fingerprint as shown on the console under API keys");
    return;
  }
  const std::string_view name = setting(state, "OCI_KEY_FINGERPRINT", "fingerprint");
  if (sameFingerprint(*configured, *actual)) {
    state.fingerprintMatches = true;
    state.report.ok("fingerprint", *actual + " is the key's");
    return;
  }
  state.report.fail(
      "fingerprint",
      format("%s is %s, but the key's public half has %s", {name, *configured, *actual}),
      format("if that key is uploaded to the user, set %s=%s; otherwise upload its public half "
             "(Profile > API keys) or name the key whose fingerprint is %s",
             {name, *actual, *configured}));
}

// The chain says only that no source answered; the OCI configuration file's own reason (a pass
// phrase that does not decrypt the key, say) is what the user must read.
std::string withPrimaryFileReason(CheckState& state, std::string message) {
  if (state.source == CredentialSource::kSettings) return message;
  const Environment& environment = state.services.environment;
  HomeDirectory& home = state.services.home;
  const std::string path = primaryConfigFilePath(environment, home);
  const auto primary = makeConfigFileCredentials([path] { return path; }, environment, home);
  if (auto key = primary->privateKey(); !key) {
    message += format(" (%s: %v)", {path, key.error()});
  }
  return message;
}

}  // namespace

bool checkSettings(CheckState& state) {
  auto settings = loadConfig(state.services.environment);
  if (!settings) {
    state.report.fail("settings", format(kLoadSettingsFailed, {settings.error()}),
                      "create or fix .env in this folder (.env.example lists every setting)");
    return false;
  }
  state.settings = std::move(*settings);
  state.report.ok("settings", "loaded from .env and the environment");
  return true;
}

bool checkKeyAndCredentials(CheckState& state) {
  std::string pem;
  if (!checkKeyFile(state, pem)) return false;
  CollectingSink collected;
  Logger collector(state.services.clock, collected);
  auto built = buildConfigProvider(state.settings, state.services.environment, state.services.home,
                                   collector);
  if (!built) {
    state.report.fail("credentials", format(kLoadCredentialsFailed, {built.error()}),
                      "set OCI_PRIVATE_KEY_FILENAME to a readable key file");
    return false;
  }
  state.credentials = std::move(*built);
  if (collected.saw(kFallbackLine)) {
    state.source = CredentialSource::kConfigChain;
    const SettingsCredentials fromSettings(state.settings.TenancyID, state.settings.UserID,
                                           state.settings.Region, state.settings.KeyFingerprint,
                                           pem);
    const Status refused = oci::checkCredentials(fromSettings);
    const std::string reason = refused ? std::string() : refused.error().message();
    state.report.warn(
        "credentials",
        format("the settings' credentials are not usable (%s); the launcher falls back to the OCI "
               "configuration file (~/.oci/config, OCI_CONFIG_FILE, TF_VAR_ variables)",
               {reason}),
        reason == kPassphraseRequired
            ? keyAdvice(true, reason)
            : "fill OCI_TENANCY_ID, OCI_USER_ID, OCI_KEY_FINGERPRINT and OCI_REGION and give an "
              "unencrypted RSA key, or keep the OCI configuration file complete");
  }
  if (state.source == CredentialSource::kConfigChain) {
    if (const auto type = state.credentials->authType();
        type && type->fromConfigFile &&
        (type->kind == kInstancePrincipal || type->kind == kInstancePrincipalDelegation)) {
      state.source = CredentialSource::kInstancePrincipals;
      state.report.ok("credentials", "instance principals, as the OCI configuration file asks");
      return true;
    }
  }
  if (auto key = state.credentials->privateKey(); !key) {
    state.report.fail(
        "key", withPrimaryFileReason(state, key.error().message()),
        keyAdvice(state.source == CredentialSource::kSettings, key.error().message()));
    return false;
  }
  if (auto usable = oci::checkCredentials(*state.credentials); !usable) {
    state.report.fail("credentials", usable.error().message(),
                      state.source == CredentialSource::kSettings
                          ? "fill OCI_TENANCY_ID, OCI_USER_ID, OCI_KEY_FINGERPRINT and OCI_REGION"
                          : "fill the DEFAULT profile of ~/.oci/config (tenancy, user, "
                            "fingerprint, key_file, region)");
    return false;
  }
  state.report.ok("credentials", state.source == CredentialSource::kSettings
                                     ? "from .env: tenancy, user, fingerprint, region and key"
                                     : "from the OCI configuration file");
  checkFingerprint(state, *state.credentials->privateKey());
  return true;
}

}  // namespace oci
