/*
 * Chooses between the credentials in the settings and the default chain, which takes over when the
 * settings fail their check.
 */
#include "credentials/load_credentials.h"

#include "base/file.h"
#include "credentials/expand.h"
#include "credentials/settings_credentials.h"

namespace oci {

// Unset, empty, "0" and "false" mean no; the comparison is exact, so "FALSE" means yes.
bool diagnosticsWanted(const Environment& environment) {
  const auto value = environment.get(kDiagnosticsVariable);
  return value && !value->empty() && *value != "0" && *value != "false";
}

Result<std::unique_ptr<CredentialsProvider>> loadCredentials(const Settings& cfg,
                                                             CredentialSources sources,
                                                             Logger& logger) {
  // An unexpandable "~" leaves the empty path, whose read then fails with the usual text.
  const std::string path = expand(cfg.privateKeyFilename, sources.home).value_or("");
  auto pem = readWholeFile(path);
  // A key file that can not be read ends the load with its error; the fallback below serves only
  // settings whose key file was read.
  if (!pem) return fail(pem.error());
  auto settings = std::make_unique<SettingsCredentials>(cfg.tenancyId, cfg.userId, cfg.region,
                                                        cfg.keyFingerprint, std::move(*pem));
  if (checkCredentials(*settings)) return settings;
  logger.println({kFallbackLine});
  return std::make_unique<DefaultCredentialChain>(
      sources, diagnosticsWanted(sources.environment) ? &logger : nullptr);
}

}  // namespace oci
