#include "launcher/prepare_attempt.h"

#include "base/format.h"
#include "cloud/compute.h"
#include "cloud/identity.h"
#include "cloud/service_client.h"
#include "credentials/config_provider.h"
#include "notify/ntfy.h"
#include "notify/outcome.h"
#include "settings/load_config.h"

namespace oci {
namespace {

// The records with what the service answered the listing's last call.
template <class Record>
Listing<Record> listingOf(const CallOutcome& outcome, Result<std::vector<Record>> records) {
  Listing<Record> listing{std::move(records), std::nullopt, std::nullopt};
  if (const HttpResponse* response = outcome.response()) listing.httpStatus = response->statusText;
  if (const ApiError* error = outcome.apiError()) listing.apiError = *error;
  return listing;
}

class LiveCloud final : public CloudOperations {
 public:
  LiveCloud(Services& services, CredentialChoice credentials, FailureNoticePostscript postscript)
      : services_(services),
        credentials_(std::move(credentials)),
        postscript_(std::move(postscript)) {}

  // The clients sign with credentials_, which must be in place first.
  Status createClients() {
    auto compute = ServiceClient::create(Service::kCompute, credentials_.signer, services_);
    if (!compute) return fail(format(kComputeClientFailed, {compute.error()}));
    compute_ = std::move(*compute);
    auto identity = ServiceClient::create(Service::kIdentity, credentials_.signer, services_);
    if (!identity) return fail(format(kIdentityClientFailed, {identity.error()}));
    identity_ = std::move(*identity);
    return {};
  }

  Listing<std::string> ListAvailabilityDomains(const std::string& compartmentId) override {
    DomainListing listing = listAvailabilityDomainsKeepingOutcome(*identity_, compartmentId);
    return listingOf(listing.outcome, std::move(listing.names));
  }
  Listing<Instance> ListInstances(const std::string& compartmentId) override {
    InstanceListing listing = listInstancesKeepingOutcome(*compute_, compartmentId);
    return listingOf(listing.outcome, std::move(listing.instances));
  }
  LaunchOutcome createInstance(const Config& settings, const std::string& domain) override {
    return oci::createInstance(*compute_, settings, domain, services_.clock, services_.random);
  }
  void notify(const Config& settings, bool created) override {
    if (created) {
      handleSuccess(settings, services_.transport, services_.clock, services_.logger);
    } else {
      // Asked only for a notice that goes, so that what it answers reaches the user.
      const std::string postscript =
          postscript_ && notificationGoes(settings, false) ? postscript_(settings) : std::string();
      handleFailure(settings, services_.transport, services_.clock, services_.logger, postscript);
    }
  }

 private:
  Services& services_;
  CredentialChoice credentials_;
  std::unique_ptr<ServiceClient> compute_;
  std::unique_ptr<ServiceClient> identity_;
  FailureNoticePostscript postscript_;
};

}  // namespace

std::expected<PreparedAttempt, PreparationFailure> prepareAttempt(
    Services& services, FailureNoticePostscript postscript) {
  auto settings = loadConfig(services.environment);
  if (!settings) {
    return std::unexpected(
        PreparationFailure{format(kLoadSettingsFailed, {settings.error()}), std::nullopt});
  }
  auto credentials = buildConfigProvider(*settings, services);
  if (!credentials) {
    return std::unexpected(
        PreparationFailure{format(kLoadCredentialsFailed, {credentials.error()}), *settings});
  }
  logCredentialChoice(*credentials, services.logger);
  auto cloud =
      std::make_unique<LiveCloud>(services, std::move(*credentials), std::move(postscript));
  if (auto created = cloud->createClients(); !created) {
    return std::unexpected(PreparationFailure{created.error().message(), *settings});
  }
  return PreparedAttempt{std::move(*settings), std::move(cloud)};
}

}  // namespace oci
