// The credentials of one attempt, chosen in this one place for the launcher and the setup check
// alike. The key file named by the settings (a leading "~" expanded) is read, at most
// kKeyFileLimit bytes (base/file.h); its failure ends the attempt. Its key, and the chain's, are
// parsed through the process's PrivateKeyCache (Services::keys), so unchanged bytes give the key
// parsed before. Credentials built from the settings and that key are checked (checkCredentials);
// when the check fails they are refused and the default credential chain is chosen instead,
// unchecked here (the clients check it when they are built). When the chain's primary configuration
// file asks for instance principals, the clients sign as the instance (signer.h).
//
// Nothing is logged here: logCredentialChoice writes what an attempt says of the choice. After a
// refusal, the line
//   "The config specified in .env is not valid, trying the default oci config"
// and, with OCI_LAUNCHER_DEBUG (debug_switch.h), the reasons: when the key file holds no usable
// key, by the key rules (private_key.h), with the key file's path and no key material,
//   "settings credentials: key file <path>: <reason>"
// then, when the primary configuration file cannot be read, the chain's line saying why it names
// no authentication kind (credential_chain.h). With the switch the chain also logs, later, why
// each of its sources could not answer; without it, none of this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logger.h"
#include "credentials/signer.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kFallbackLine =
    "The config specified in .env is not valid, trying the default oci config";
inline constexpr std::string_view kKeyFileDiagnostic = "settings credentials: key file %s: %v";

enum class CredentialSource { kSettings, kConfigChain, kInstancePrincipals };

struct CredentialChoice {
  CredentialSource source = CredentialSource::kSettings;
  // Why the settings' credentials were refused: their check's first error. Set exactly when the
  // source is not kSettings.
  std::optional<Error> settingsRefused;
  // Set only with OCI_LAUNCHER_DEBUG, after a refusal: the reasons' lines, in their order.
  std::vector<std::string> diagnostics;
  // The settings' credentials, or the chain (also under instance principals, whose kind and
  // token it read). Owned here, on the heap: `signer` points into it.
  std::unique_ptr<CredentialsProvider> credentials;
  Signer signer;
};

// Error: the read error, "open <path>: <reason>" (the path is empty when the setting is empty
// or its "~" could not be expanded).
Result<CredentialChoice> buildConfigProvider(const Config& cfg, Services& services);

// The fallback line and the diagnostics, when the settings were refused; nothing otherwise.
void logCredentialChoice(const CredentialChoice& choice, Logger& logger);

}  // namespace oci
