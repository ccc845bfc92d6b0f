// The attempt's operations wired to the real settings loader, credentials and cloud calls.
#pragma once

#include <memory>

#include "cloud/service_client.h"
#include "launcher/attempt_steps.h"
#include "launcher/process.h"
#include "oci/credentials.h"

namespace oci {

// Keeps what one step produces for later ones: the credentials provider, then the cloud context
// and the clients. The steps therefore depend on order, and both clients are null until their
// create step succeeds.
class LiveSteps final : public AttemptSteps {
 public:
  explicit LiveSteps(Process& process) : process_(process) {}

  Result<Settings> loadSettings() override;
  Status loadCredentials(const Settings& cfg) override;
  Status createComputeClient() override;
  Status createIdentityClient() override;
  Result<std::vector<std::string>> listAvailabilityDomains(
      const std::string& compartmentId) override;
  Result<std::vector<Instance>> listInstances(const std::string& compartmentId) override;
  std::string checkExistingInstances(const Settings& cfg,
                                     const std::vector<Instance>& instances) override;
  LaunchOutcome createInstance(const Settings& cfg, const std::string& domain) override;
  void handleSuccess(const Settings& cfg) override;
  void handleFailure(const Settings& cfg) override;

 private:
  // `client` is the member to fill and is written only on success; provider_ must already be set.
  Status createClient(Service service, std::unique_ptr<ServiceClient>& client);

  // Held by reference, so the process must outlive this object.
  Process& process_;
  std::optional<CloudContext> cloud_;  // made with the first client, once .env has been applied
  // Declared before the clients: members are destroyed in reverse order, so the provider outlasts
  // the clients created from it.
  std::unique_ptr<CredentialsProvider> provider_;
  std::unique_ptr<ServiceClient> compute_;
  std::unique_ptr<ServiceClient> identity_;
};

}  // namespace oci
