// What the checks of one run of oci-launcher-check learn and hand on, in the order they run
// (setup_check.h): the settings, the credentials, what was ruled out, the clients, the listed
// availability domains, the shape and the census. Each group of checks reads what the groups
// before it found.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/report.h"
#include "cloud/compute_results.h"
#include "cloud/service_client.h"
#include "cloud/setup_reads.h"
#include "credentials/config_provider.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

struct CheckState {
  Services& services;
  Report& report;
  std::chrono::steady_clock::time_point
      startedAt{};  // of the run; the calls' deadline counts from it

  Config settings{};  // set once the settings loaded
  // The launcher's own choice (credentials/config_provider.h), once the key file was read.
  std::optional<CredentialChoice> choice{};
  CredentialSource source = CredentialSource::kSettings;  // choice->source, once made
  // Causes of a refused signature that earlier checks ruled out.
  bool fingerprintMatches = false;
  bool clockWithinLimit = false;
  std::string region{};  // the credentials' region as given
  std::unique_ptr<ServiceClient> compute{};
  std::unique_ptr<ServiceClient> identity{};
  std::vector<std::string> listedDomains{};
  std::unique_ptr<ServiceClient> limits{};  // null when it could not be built
  std::optional<Shape> shape{};             // OCI_SHAPE as ListShapes lists it, once found
  // The instances the census counts, once it read them.
  std::optional<std::vector<Instance>> censusCounted{};
};

}  // namespace oci
