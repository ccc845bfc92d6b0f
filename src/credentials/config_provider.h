// The credentials of one attempt. The key file named by the settings (a leading "~" expanded)
// is read, at most kKeyFileLimit bytes (base/file.h); its failure ends the attempt. Credentials
// built from the settings and that file are checked; when the check fails, the line
//   "The config specified in .env is not valid, trying the default oci config"
// is logged and the default credential chain is used instead, unchecked here (the clients check
// it when they are built). With OCI_LAUNCHER_DEBUG (debug_switch.h), when the key file holds no
// usable key, the line after it says why, by the key rules (private_key.h), with the key file's
// path and no key material:
//   "settings credentials: key file <path>: <reason>"
// and the chain logs why each of its sources could not answer. Without the switch, neither.
#pragma once

#include <memory>

#include "base/logger.h"
#include "credentials/credential_chain.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kFallbackLine =
    "The config specified in .env is not valid, trying the default oci config";
inline constexpr std::string_view kKeyFileDiagnostic = "settings credentials: key file %s: %v";

// Error: the read error, "open <path>: <reason>" (the path is empty when the setting is empty
// or its "~" could not be expanded).
Result<std::unique_ptr<CredentialsProvider>> buildConfigProvider(const Config& cfg,
                                                                 const Environment& environment,
                                                                 HomeDirectory& home,
                                                                 Logger& logger);

}  // namespace oci
