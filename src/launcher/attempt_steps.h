// The operations one launch attempt sequences, as run() (attempt.h) sees them. One object serves
// one attempt: it is made fresh for the attempt and keeps what the steps build (credentials,
// clients) until the attempt ends. The live implementation wires the real settings loader,
// credentials and cloud calls; tests use a scripted fake.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/compute_results.h"
#include "settings/settings.h"

namespace oci {

class AttemptSteps {
 public:
  virtual ~AttemptSteps() = default;

  // Settings from .env and the environment, validated.
  virtual Result<Settings> loadSettings() = 0;
  // Credentials from the settings' key file, or the fallback chain; kept for the clients.
  virtual Status loadCredentials(const Settings& cfg) = 0;
  virtual Status createComputeClient() = 0;
  virtual Status createIdentityClient() = 0;
  // Names of the tenancy's availability domains, in the service's order.
  virtual Result<std::vector<std::string>> listAvailabilityDomains(
      const std::string& compartmentId) = 0;
  virtual Result<std::vector<Instance>> listInstances(const std::string& compartmentId) = 0;
  // Empty when launching may go on; otherwise the whole text to log.
  virtual std::string checkExistingInstances(const Settings& cfg,
                                             const std::vector<Instance>& instances) = 0;
  // One launch request in `domain`.
  virtual LaunchOutcome createInstance(const Settings& cfg, const std::string& domain) = 0;
  // The outcome reports; they write their own lines and never fail.
  virtual void handleSuccess(const Settings& cfg) = 0;
  virtual void handleFailure(const Settings& cfg) = 0;
};

}  // namespace oci
