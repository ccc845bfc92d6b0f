/*
 * Loads the settings and judges what can be judged without asking the cloud: that the instance
 * size is finite, that the SSH key is a usable public key line, and that the domain list has no
 * empty item. checkSettings has to come first, because it fills the state.settings that the other
 * two checks read. Problems are written to the report as failures with advice; only checkSettings
 * also returns whether it succeeded.
 */
#include "check/settings_checks.h"

#include <algorithm>

#include "base/format.h"
#include "base/json_writer.h"
#include "check/cloud_checks.h"
#include "keys/ssh_public_key.h"
#include "launcher/prepare_attempt.h"
#include "settings/load_config.h"

namespace oci {
namespace {

using SshKind = SshKeyJudgement::Kind;

constexpr std::string_view kOcpusVariable = "OCI_OCPUS";
constexpr std::string_view kMemoryVariable = "OCI_MEMORY_IN_GBS";
constexpr std::string_view kNotFinite =
    "%s=%s is no finite number: every launch would fail with \"%s\"";
constexpr std::string_view kSetFiniteNumber = "set %s to %s; every setting is described in %s";
constexpr std::string_view kSshFromFile =
    "put the one line the public key file holds (cat %s) into OCI_SSH_PUBLIC_KEY, in quotes";

// An empty result means there is no format worth explaining; settingsAdvice then names the
// variable without a remark in parentheses.
std::string_view expected(FieldType type) {
  switch (type) {
    case FieldType::kBool:
      return "true or false";
    case FieldType::kInt:
    case FieldType::kInt64:
      return "a whole number";
    case FieldType::kFloat32:
      return "a number such as 2 or 0.5";
    case FieldType::kText:
    case FieldType::kList:
      break;
  }
  return "";
}

// The launcher's error names the record's fields ("parse error on field \"OCPUS\""); the advice
// names the variables a user writes in .env.
std::string settingsAdvice(std::string_view message) {
  // Looks for each known field's name in the message and collects the matching variables. A
  // kFloat32 field, for instance, is listed as its key followed by "(a number such as 2 or 0.5)".
  std::vector<std::string> fixes;
  for (const Field<Config>& field : configFields()) {
    // The closing quote is part of the search text, so a field whose name merely begins another
    // field's name does not match.
    const std::string quoted = "field \"" + std::string(field.name) + "\"";
    if (message.find(quoted) == std::string_view::npos) continue;
    const std::string_view kind = expected(field.type);
    fixes.push_back(kind.empty() ? std::string(field.key) : format("%s (%s)", {field.key, kind}));
  }
  const std::string where = format("every setting is described in %s", {kInstalledEnvExample});
  // Reached when the message names no known field, so the advice can only point back to the
  // message.
  if (fixes.empty()) return "fix .env in this folder as the message says; " + where;
  return format("fix %s in .env in this folder; %s", {joined(fixes), where});
}

// A path such as "~/.ssh/id_ed25519" is taken for the private half, so the advice names
// "~/.ssh/id_ed25519.pub" and adds the warning. A path already ending in ".pub" is used as it
// stands.
std::string sshFileAdvice(const std::string& path) {
  if (path.ends_with(".pub")) return format(kSshFromFile, {path});
  return format(kSshFromFile, {path + ".pub"}) + "; never the private key itself";
}

// The size goes into every launch's JSON, which has no infinity and no NaN: a FAIL line for
// each such value, as its variable's text, with the error the launch ends with. True when both
// are finite.
bool checkSizeIsFinite(CheckState& state) {
  bool finite = true;
  // Both values are tried even when the first fails, so one run shows both problems.
  for (const auto& [variable, value] : {std::pair{kOcpusVariable, state.settings.OCPUS},
                                        std::pair{kMemoryVariable, state.settings.MemoryInGbs}}) {
    // The JSON writer itself decides, which keeps this check in step with what it accepts and
    // supplies the error text. A new writer for each value keeps the first error out of the second
    // result.
    JsonWriter launchValue;
    launchValue.float32(value);
    const auto written = launchValue.take();
    if (written) continue;
    finite = false;
    const std::string text = state.services.environment.get(variable).value_or("");
    state.report.fail(
        "settings", format(kNotFinite, {variable, text, written.error().message()}),
        format(kSetFiniteNumber, {variable, expected(FieldType::kFloat32), kInstalledEnvExample}));
  }
  return finite;
}

}  // namespace

bool checkSettings(CheckState& state) {
  // When loading fails, state.settings is left as it was.
  auto settings = loadConfig(state.services.environment);
  if (!settings) {
    state.report.fail("settings", format(kLoadSettingsFailed, {settings.error()}),
                      settingsAdvice(settings.error().message()));
    return false;
  }
  // Must precede checkSizeIsFinite, which reads state.settings. After a false return from that
  // check the loaded settings therefore stay in the state.
  state.settings = std::move(*settings);
  // The failure lines have already been written by then, so no "ok" line may follow.
  if (!checkSizeIsFinite(state)) return false;
  state.report.ok("settings", "loaded from .env and the environment");
  return true;
}

// judgeSshPublicKeys does the analysis; this only turns each kind into a line. kKeys is the one
// kind reported as ok. judged.word holds what the text quotes: the file name for kFilePath, the
// key type for kUnknownType and kBadBlob.
void checkSshKey(CheckState& state) {
  constexpr std::string_view kTopic = "ssh key";
  const SshKeyJudgement judged = judgeSshPublicKeys(state.settings.SSHPublicKey);
  switch (judged.kind) {
    case SshKind::kKeys: {
      const std::string types = joined(judged.types);
      state.report.ok(kTopic, judged.types.size() == 1
                                  ? format("OCI_SSH_PUBLIC_KEY is an %s public key", {types})
                                  : format("OCI_SSH_PUBLIC_KEY holds %d public keys: %s",
                                           {int64_t(judged.types.size()), types}));
      return;
    }
    case SshKind::kEmpty:
      state.report.fail(kTopic,
                        "OCI_SSH_PUBLIC_KEY is not set: the instance would have no key to log in "
                        "with",
                        format(kSshFromFile, {"~/.ssh/id_ed25519.pub"}) +
                            " (ssh-keygen -t ed25519 makes a key pair when you have none)");
      return;
    case SshKind::kFilePath:
      state.report.fail(kTopic,
                        format("OCI_SSH_PUBLIC_KEY is a file name (%s), not a key: the launcher "
                               "sends it to OCI as written",
                               {judged.word}),
                        sshFileAdvice(judged.word));
      return;
    case SshKind::kPrivateKey:
      // The text quotes nothing from the setting, unlike the cases that show judged.word, so no
      // part of the private key reaches the report.
      state.report.fail(kTopic,
                        "OCI_SSH_PUBLIC_KEY holds a private key, which must never be put there: "
                        "it would be sent to OCI and stored in the instance's metadata",
                        "remove it from .env, and put the public half there instead (ssh-keygen "
                        "-y -f <private key file> prints it); keep the private key to yourself");
      return;
    case SshKind::kOtherFormat:
      // The two forms need different commands: ssh-keygen -i reads RFC 4716 by default, and PEM
      // needs -m PKCS8.
      state.report.fail(kTopic,
                        "OCI_SSH_PUBLIC_KEY is a public key in PEM or RFC 4716 form, which an "
                        "instance's authorized_keys does not read",
                        "convert it to one OpenSSH line (ssh-keygen -i -m PKCS8 -f <file> for PEM, "
                        "ssh-keygen -i -f <file> for RFC 4716) and put that line there");
      return;
    case SshKind::kUnknownType:
      state.report.fail(kTopic,
                        format("OCI_SSH_PUBLIC_KEY is a key of type %s, which the instance's SSH "
                               "server does not accept",
                               {judged.word}),
                        "make an ed25519 key pair (ssh-keygen -t ed25519) and " +
                            format(kSshFromFile, {"~/.ssh/id_ed25519.pub"}));
      return;
    case SshKind::kBadBlob:
      // An OpenSSH line names its type twice, once in plain text and once inside the Base64 part;
      // judged.word is shown here as the type the line claims.
      state.report.fail(kTopic,
                        format("OCI_SSH_PUBLIC_KEY says %s, but its Base64 part is not an %s key "
                               "(cut short, copied wrong, or still an example)",
                               {judged.word, judged.word}),
                        "copy the whole line of the public key file again (cat ~/.ssh/*.pub)");
      return;
    case SshKind::kNotAKey:
      state.report.fail(kTopic,
                        "OCI_SSH_PUBLIC_KEY is not an OpenSSH public key line (type, Base64 key, "
                        "optional comment, as in a .pub file)",
                        format(kSshFromFile, {"~/.ssh/id_ed25519.pub"}));
      return;
  }
}

// Writes a line only when there is an empty item, and stays silent otherwise.
void checkDomainList(CheckState& state) {
  const std::vector<std::string>& domains = state.settings.AvailabilityDomains;
  // An empty list also returns here, since none_of is true for it; that setting means every domain
  // is walked.
  if (std::ranges::none_of(domains, &std::string::empty)) return;
  std::vector<std::string> kept;
  // Keeps the order of the remaining names: the items "a", "" and "b" give the advice "a,b". If
  // nothing remains, the advice is to leave the variable empty.
  std::ranges::copy_if(domains, std::back_inserter(kept),
                       [](const std::string& domain) { return !domain.empty(); });
  state.report.fail(
      "domains",
      "OCI_AVAILABILITY_DOMAIN has an empty item (a comma too many): the launcher would ask OCI "
      "for a domain with no name, which it refuses",
      kept.empty() ? std::string("leave OCI_AVAILABILITY_DOMAIN empty to walk every domain")
                   : "set OCI_AVAILABILITY_DOMAIN=" + joined(kept, ","));
}

}  // namespace oci
