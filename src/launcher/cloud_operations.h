// The cloud operations an attempt drives once it is prepared (prepare_attempt.h), as run()
// (attempt.h) sees them. The live ones call Identity, Compute and the ntfy server; tests script
// them.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/compute_results.h"
#include "settings/config.h"

namespace oci {

class CloudOperations {
 public:
  virtual ~CloudOperations() = default;

  // The names of the tenancy's availability domains, in the service's order.
  virtual Result<std::vector<std::string>> ListAvailabilityDomains(
      const std::string& compartmentId) = 0;
  virtual Result<std::vector<Instance>> ListInstances(const std::string& compartmentId) = 0;
  // One launch request in `domain`.
  virtual LaunchOutcome createInstance(const Config& settings, const std::string& domain) = 0;
  // Writes the attempt's outcome line ("Instance created" when `created`, else "Failed to create
  // instance") and posts the notification; never fails (notify/outcome.h).
  virtual void notify(const Config& settings, bool created) = 0;
};

}  // namespace oci
