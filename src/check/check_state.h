// What the checks of one run of oci-launcher-check learn and hand on, in the order they run
// (setup_check.h): the settings, the credentials, what was ruled out, the clients and the
// listed availability domains. Each group of checks reads what the groups before it found.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/report.h"
#include "cloud/service_client.h"
#include "oci/credentials.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

// Where the credentials come from, as the launcher chooses them (config_provider.h).
enum class CredentialSource { kSettings, kConfigChain, kInstancePrincipals };

struct CheckState {
  Services& services;
  Report& report;
  std::chrono::steady_clock::time_point
      startedAt{};  // of the run; the calls' deadline counts from it

  Config settings{};  // set once the settings loaded
  std::unique_ptr<CredentialsProvider> credentials{};
  CredentialSource source = CredentialSource::kSettings;
  // Causes of a refused signature that earlier checks ruled out.
  bool fingerprintMatches = false;
  bool clockWithinLimit = false;
  std::string region{};  // the credentials' region as given
  std::unique_ptr<ServiceClient> compute{};
  std::unique_ptr<ServiceClient> identity{};
  std::vector<std::string> listedDomains{};
};

}  // namespace oci
