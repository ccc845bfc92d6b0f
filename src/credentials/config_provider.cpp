#include "credentials/config_provider.h"

#include "base/file.h"
#include "credentials/expand.h"
#include "credentials/settings_credentials.h"
#include "settings/debug_switch.h"

namespace oci {

Result<std::unique_ptr<CredentialsProvider>> buildConfigProvider(const Config& cfg,
                                                                 const Environment& environment,
                                                                 HomeDirectory& home,
                                                                 Logger& logger) {
  // An unexpandable "~" leaves the empty path, whose read then fails with the usual text.
  const std::string path = expand(cfg.PrivateKeyFilename, home).value_or("");
  auto pem = readWholeFile(path, kKeyFileLimit);
  if (!pem) return fail(pem.error());
  auto settings = std::make_unique<SettingsCredentials>(cfg.TenancyID, cfg.UserID, cfg.Region,
                                                        cfg.KeyFingerprint, std::move(*pem));
  if (checkCredentials(*settings)) return settings;
  logger.println({kFallbackLine});
  const bool debug = debugWanted(environment);
  // Otherwise a key the rules refuse looks, in the log, like settings left empty.
  if (debug) {
    if (auto key = settings->privateKey(); !key) {
      logger.printf(kKeyFileDiagnostic, {path, key.error()});
    }
  }
  return std::make_unique<DefaultCredentialChain>(environment, home, debug ? &logger : nullptr);
}

}  // namespace oci
