/*
 * Carries out the steps of an attempt by forwarding them to free functions in oci, adding the
 * process's services and the clients held here. The order of calls matters: loadCredentials sets
 * provider_, which createClient dereferences, and each client must exist before a step that uses
 * it. A failure to load credentials or build a client comes back as the Status.
 */
#include "launcher/live_steps.h"

#include "cloud/compute.h"
#include "cloud/identity.h"
#include "credentials/load_credentials.h"
#include "launcher/census.h"
#include "notify/outcome.h"
#include "settings/load_settings.h"

namespace oci {

Result<Settings> LiveSteps::loadSettings() {
  // The oci:: prefix is needed here and in the steps below, because the member of the same name
  // hides the free function.
  return oci::loadSettings(process_.environment);
}

Status LiveSteps::loadCredentials(const Settings& cfg) {
  auto provider = oci::loadCredentials(cfg, {process_.environment, process_.home}, process_.logger);
  if (!provider) return fail(provider.error());
  // Reached only on success, so a failed load leaves provider_ as it was.
  provider_ = std::move(*provider);
  return {};
}

Status LiveSteps::createClient(Service service, std::unique_ptr<ServiceClient>& client) {
  // The second client reuses this context, along with the debug choice made for the first.
  if (!cloud_) {
    // Made here rather than at construction: .env, applied by now, may ask for debug lines.
    Logger* debugLog = diagnosticsWanted(process_.environment) ? &process_.logger : nullptr;
    cloud_.emplace(CloudContext{process_.transport, process_.regions, process_.environment,
                                process_.clock, process_.sleeper, process_.random,
                                process_.instancePrincipals, debugLog});
  }
  auto created = ServiceClient::create(service, *provider_, *cloud_);
  if (!created) return fail(created.error());
  client = std::move(*created);
  return {};
}

Status LiveSteps::createComputeClient() {
  return createClient(Service::kCompute, compute_);
}

Status LiveSteps::createIdentityClient() {
  return createClient(Service::kIdentity, identity_);
}

Result<std::vector<std::string>> LiveSteps::listAvailabilityDomains(
    const std::string& compartmentId) {
  // Needs createIdentityClient to have succeeded; the instance calls below need the compute client
  // instead.
  return oci::listAvailabilityDomains(*identity_, compartmentId);
}

Result<std::vector<Instance>> LiveSteps::listInstances(const std::string& compartmentId) {
  return oci::listInstances(*compute_, compartmentId);
}

std::string LiveSteps::checkExistingInstances(const Settings& cfg,
                                              const std::vector<Instance>& instances) {
  return oci::checkExistingInstances(cfg, instances);
}

LaunchOutcome LiveSteps::createInstance(const Settings& cfg, const std::string& domain) {
  return oci::createInstance(*compute_, cfg, domain, process_.clock, process_.random);
}

void LiveSteps::handleSuccess(const Settings& cfg) {
  oci::handleSuccess(cfg, process_.transport, process_.clock, process_.logger);
}

void LiveSteps::handleFailure(const Settings& cfg) {
  oci::handleFailure(cfg, process_.transport, process_.clock, process_.logger);
}

}  // namespace oci
