#include "credentials/config_provider.h"

#include "base/file.h"
#include "base/format.h"
#include "credentials/credential_chain.h"
#include "credentials/expand.h"
#include "credentials/settings_credentials.h"
#include "settings/debug_switch.h"

namespace oci {

Result<CredentialChoice> buildConfigProvider(const Config& cfg, Services& services) {
  // An unexpandable "~" leaves the empty path, whose read then fails with the usual text.
  const std::string path = expand(cfg.PrivateKeyFilename, services.home).value_or("");
  auto pem = readWholeFile(path, kKeyFileLimit);
  if (!pem) return fail(pem.error());
  auto settings = std::make_unique<SettingsCredentials>(
      cfg.TenancyID, cfg.UserID, cfg.Region, cfg.KeyFingerprint, services.keys.parse(*pem, {}));
  Status checked = checkCredentials(*settings);
  if (checked) {
    Signer signer(*settings);
    return CredentialChoice{
        CredentialSource::kSettings, std::nullopt, {}, std::move(settings), std::move(signer)};
  }

  const bool debug = debugWanted(services.environment);
  std::vector<std::string> diagnostics;
  // Otherwise a key the rules refuse looks, in the log, like settings left empty.
  if (auto key = settings->privateKey(); debug && !key) {
    diagnostics.push_back(format(kKeyFileDiagnostic, {path, key.error()}));
  }
  auto chain = std::make_unique<DefaultCredentialChain>(
      services.environment, services.home, debug ? &services.logger : nullptr, &services.keys);
  // Asked without the chain's own line, which must come after the fallback line.
  const Result<AuthType> type = chain->primaryAuthType();
  if (debug && !type) {
    diagnostics.push_back(format(kChainDiagnostic, {kNoAuthTypeText, type.error().message()}));
  }
  Signer signer = Signer::choose(*chain, type, services);
  const CredentialSource source = signer.session() != nullptr
                                      ? CredentialSource::kInstancePrincipals
                                      : CredentialSource::kConfigChain;
  return CredentialChoice{source, std::move(checked.error()), std::move(diagnostics),
                          std::move(chain), std::move(signer)};
}

void logCredentialChoice(const CredentialChoice& choice, Logger& logger) {
  if (choice.source == CredentialSource::kSettings) return;
  logger.println({kFallbackLine});
  for (const std::string& line : choice.diagnostics) logger.printf("%s", {line});
}

}  // namespace oci
