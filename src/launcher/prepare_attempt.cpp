/*
 * Prepares an attempt by loading settings, choosing credentials and building two service clients,
 * stopping at the first failure. The result pairs the settings with a cloud object that owns the
 * credentials and the clients and forwards each operation to a free function in oci. A failure
 * carries its log line and, once the settings have loaded, a copy of them.
 */
#include "launcher/prepare_attempt.h"

#include "base/format.h"
#include "cloud/capacity_report.h"
#include "cloud/compute.h"
#include "cloud/identity.h"
#include "cloud/instance_reads.h"
#include "cloud/service_client.h"
#include "cloud/setup_reads.h"
#include "credentials/config_provider.h"
#include "settings/load_config.h"

namespace oci {
namespace {

// Must not be used before createClients() succeeds: the operations dereference the client pointers
// without a check.
class LiveCloud final : public CloudOperations {
 public:
  LiveCloud(Services& services, CredentialChoice credentials)
      : services_(services), credentials_(std::move(credentials)) {}

  // The clients sign with credentials_, which must be in place first.
  Status createClients() {
    // Compute comes first, so if both clients would fail, only the compute line is reported.
    auto compute = ServiceClient::create(Service::kCompute, credentials_.signer, services_);
    if (!compute) return fail(format(kComputeClientFailed, {compute.error()}));
    compute_ = std::move(*compute);
    auto identity = ServiceClient::create(Service::kIdentity, credentials_.signer, services_);
    if (!identity) return fail(format(kIdentityClientFailed, {identity.error()}));
    identity_ = std::move(*identity);
    return {};
  }

  // The only operation that goes through the identity client; the others, network reads included,
  // use compute_.
  Listing<std::string> ListAvailabilityDomains(const std::string& compartmentId) override {
    return oci::ListAvailabilityDomains(*identity_, compartmentId);
  }
  Listing<Instance> ListInstances(const std::string& compartmentId) override {
    return oci::ListInstances(*compute_, compartmentId);
  }
  LaunchOutcome createInstance(const Config& settings, const std::string& domain) override {
    return oci::createInstance(*compute_, settings, domain, services_.clock, services_.random);
  }
  CallResult<CapacityReport> CreateComputeCapacityReport(const Config& settings,
                                                         const std::string& domain) override {
    return oci::CreateComputeCapacityReport(*compute_, settings, domain);
  }
  CallResult<InstanceDetails> GetInstance(const std::string& instanceId) override {
    return oci::GetInstance(*compute_, instanceId);
  }
  Listing<VnicAttachment> ListVnicAttachments(const std::string& compartmentId,
                                              const std::string& instanceId) override {
    return oci::ListVnicAttachments(*compute_, compartmentId, instanceId);
  }
  CallResult<Vnic> GetVnic(const std::string& vnicId) override {
    return oci::GetVnic(*compute_, vnicId);
  }
  CallResult<Image> GetImage(const std::string& imageId) override {
    return oci::GetImage(*compute_, imageId);
  }

 private:
  Services& services_;
  // Declared before the clients, so it is destroyed after them and the signer they were created
  // with outlasts them.
  CredentialChoice credentials_;
  std::unique_ptr<ServiceClient> compute_;
  std::unique_ptr<ServiceClient> identity_;
};

}  // namespace

std::expected<PreparedAttempt, PreparationFailure> prepareAttempt(Services& services) {
  auto settings = loadConfig(services.environment);
  if (!settings) {
    // No settings exist yet, hence nullopt; the later failures pass them along.
    return std::unexpected(
        PreparationFailure{format(kLoadSettingsFailed, {settings.error()}), std::nullopt});
  }
  auto credentials = buildConfigProvider(*settings, services);
  if (!credentials) {
    return std::unexpected(
        PreparationFailure{format(kLoadCredentialsFailed, {credentials.error()}), *settings});
  }
  // Has to come before the move below, which hands the credentials to the cloud object.
  logCredentialChoice(*credentials, services.logger);
  // The clients are built in a second step because they need the signer in its final place. On the
  // heap, that member keeps its address when the PreparedAttempt is moved.
  auto cloud = std::make_unique<LiveCloud>(services, std::move(*credentials));
  // The message is already a complete line, filled in by createClients(), so it is not formatted
  // again. Returning here also destroys the cloud object, with a compute client if one was built.
  if (auto created = cloud->createClients(); !created) {
    return std::unexpected(PreparationFailure{created.error().message(), *settings});
  }
  // The settings are moved only now, since the failure returns above still copy from them.
  return PreparedAttempt{std::move(*settings), std::move(cloud)};
}

}  // namespace oci
