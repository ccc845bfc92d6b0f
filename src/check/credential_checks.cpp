#include "check/credential_checks.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/file.h"
#include "base/format.h"
#include "check/key_mistakes.h"
#include "credentials/config_provider.h"
#include "credentials/credential_chain.h"
#include "credentials/expand.h"
#include "keys/fingerprint.h"
#include "keys/private_key.h"
#include "launcher/prepare_attempt.h"

namespace oci {
namespace {

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// What a path that is not a regular file is, in words.
std::string_view kindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

// The key file as the launcher reads it.
struct KeyFile {
  std::string path;  // "~" expanded
  std::string pem;
  bool regular = true;
  mode_t mode = 0;
};

// False when it cannot be read, which ends an attempt.
bool readKeyFile(CheckState& state, KeyFile& file) {
  file.path = expand(state.settings.PrivateKeyFilename, state.services.home).value_or("");
  auto read = readWholeFile(file.path, kKeyFileLimit);
  if (!read) {
    state.report.fail("key file", read.error().message(),
                      "set OCI_PRIVATE_KEY_FILENAME to the API key's private PEM file (a path "
                      "from this folder, or ~/...); the launcher reads it at every attempt");
    return false;
  }
  file.pem = std::move(*read);
  struct stat info {};
  if (::stat(file.path.c_str(), &info) == 0) {
    file.regular = S_ISREG(info.st_mode);
    file.mode = info.st_mode;
  }
  return true;
}

// The mode of a regular key file. A device or a pipe has no mode worth changing: /dev/null
// made 0600 would break the whole machine.
void reportKeyFile(CheckState& state, const KeyFile& file) {
  if (!file.regular) {
    if (state.source == CredentialSource::kSettings) {
      state.report.ok("key file",
                      format("%s is %s, read as it is", {file.path, kindOf(file.mode)}));
    }
    return;
  }
  if ((file.mode & 077) != 0) {
    state.report.warn(
        "key file",
        format("%s is readable by group or others (mode %s)", {file.path, octal(file.mode)}),
        "chmod 600 " + file.path);
    return;
  }
  state.report.ok("key file", file.path + " is readable by its owner only");
}

std::string_view setting(const CheckState& state, std::string_view variable,
                         std::string_view configKey) {
  return state.source == CredentialSource::kSettings ? variable : configKey;
}

std::string keyAdvice(bool fromSettings, const std::string& reason) {
  if (reason == kPassphraseRequiredText) {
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

// OCI finds the key by the key id as written, so only the exact text the console shows is the
// key's fingerprint; the same digits in another letter case are refused with 401.
void checkFingerprint(CheckState& state, const PrivateKey& key) {
  const auto configured = state.choice->credentials->keyFingerprint();
  auto actual = apiKeyFingerprint(key);
  if (!configured || !actual) {
    state.report.fail("fingerprint", (!actual ? actual.error() : configured.error()).message(),
                      "set the key's fingerprint as shown on the console under API keys");
    return;
  }
  const std::string_view name = setting(state, "OCI_KEY_FINGERPRINT", "fingerprint");
  if (*configured == *actual) {
    state.fingerprintMatches = true;
    state.report.ok("fingerprint", *actual + " is the key's");
    return;
  }
  if (sameFingerprint(*configured, *actual)) {
    state.report.warn(
        "fingerprint",
        format("%s is the key's, but written %q; OCI compares it as written and knows %s",
               {name, *configured, *actual}),
        format("set %s=%s", {name, *actual}));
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

// Whether the settings leave the API key's identity out on purpose: the user and the
// fingerprint both empty say "use the OCI configuration file or instance principals", as the
// guide's recipes do. One of them set means an API key was meant.
bool settingsLeaveKeyOut(const Config& settings) {
  return settings.UserID.empty() && settings.KeyFingerprint.empty();
}

std::string configFileNamed(CheckState& state) {
  return primaryConfigFilePath(state.services.environment, state.services.home);
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Where the chain found its answers: the primary file when there is one, else the sources after it.
std::string chainSource(CheckState& state) {
  const std::string path = configFileNamed(state);
  if (exists(path)) return "the OCI configuration file " + path;
  return "the fallbacks after " + path + " (~/.oraclebmc/config, TF_VAR_ variables)";
}

// The settings meant an API key that cannot be used, and the OCI configuration file the
// launcher falls back to gives none either: the key file itself is the mistake to name.
void reportUnusableSettingsKey(CheckState& state, const KeyFile& file, const Error& chainError,
                               const std::string& settingsReason) {
  const std::string shown = state.settings.PrivateKeyFilename;
  const auto parsed = parsePrivateKey(file.pem, std::nullopt);
  const std::string path = configFileNamed(state);
  const std::string fallback =
      exists(path) ? withPrimaryFileReason(state, "the OCI configuration file gives none either: " +
                                                      chainError.message())
                   : "and there is no OCI configuration file (" + path + ") to fall back on";
  if (parsed) {
    state.report.fail(
        "key",
        format("the settings' credentials are not usable (%s); %s", {settingsReason, fallback}),
        "fill OCI_TENANCY_ID, OCI_USER_ID, OCI_KEY_FINGERPRINT and OCI_REGION");
    return;
  }
  const KeyMistake mistake = describeKeyMistake(shown, file.pem, parsed.error().message());
  state.report.fail("key", mistake.found + "; " + fallback, mistake.advice);
}

}  // namespace

bool checkKeyAndCredentials(CheckState& state) {
  KeyFile file;
  if (!readKeyFile(state, file)) return false;
  auto built = buildConfigProvider(state.settings, state.services);
  if (!built) {
    state.report.fail("credentials", format(kLoadCredentialsFailed, {built.error()}),
                      "set OCI_PRIVATE_KEY_FILENAME to a readable key file");
    return false;
  }
  state.choice = std::move(*built);
  state.source = state.choice->source;
  const CredentialsProvider& credentials = *state.choice->credentials;
  const bool fellBack = state.source != CredentialSource::kSettings;
  const bool deliberate = settingsLeaveKeyOut(state.settings);
  const std::string settingsReason =
      fellBack ? state.choice->settingsRefused.value_or(Error("")).message() : std::string();
  // An OCI configuration file that asks for instance principals is a choice, not a fallback.
  if (state.source == CredentialSource::kInstancePrincipals) {
    reportKeyFile(state, file);
    state.report.ok("credentials", format("instance principals, as %s asks", {chainSource(state)}));
    return true;
  }
  reportKeyFile(state, file);
  if (auto key = credentials.privateKey(); !key) {
    if (fellBack && !deliberate) {
      reportUnusableSettingsKey(state, file, key.error(), settingsReason);
    } else {
      state.report.fail(
          "key", withPrimaryFileReason(state, key.error().message()),
          keyAdvice(state.source == CredentialSource::kSettings, key.error().message()));
    }
    return false;
  }
  if (auto usable = oci::checkCredentials(credentials); !usable) {
    state.report.fail("credentials", usable.error().message(),
                      state.source == CredentialSource::kSettings
                          ? "fill OCI_TENANCY_ID, OCI_USER_ID, OCI_KEY_FINGERPRINT and OCI_REGION"
                          : "fill the DEFAULT profile of the OCI configuration file " +
                                configFileNamed(state) +
                                " (tenancy, user, fingerprint, key_file, region)");
    return false;
  }
  if (fellBack && !deliberate) {
    state.report.warn(
        "credentials",
        format("the settings' credentials are not usable (%s); the launcher falls back to the OCI "
               "configuration file (~/.oci/config, OCI_CONFIG_FILE, TF_VAR_ variables)",
               {settingsReason}),
        settingsReason == kPassphraseRequiredText
            ? keyAdvice(true, settingsReason)
            : "fill OCI_TENANCY_ID, OCI_USER_ID, OCI_KEY_FINGERPRINT and OCI_REGION and give an "
              "unencrypted RSA key, or leave OCI_USER_ID and OCI_KEY_FINGERPRINT empty to use "
              "the OCI configuration file on purpose");
  } else {
    state.report.ok(
        "credentials",
        state.source == CredentialSource::kSettings
            ? std::string("from .env: tenancy, user, fingerprint, region and key")
            : "from " + chainSource(state) + " (OCI_USER_ID and OCI_KEY_FINGERPRINT are empty)");
  }
  checkFingerprint(state, *credentials.privateKey());
  return true;
}

}  // namespace oci
