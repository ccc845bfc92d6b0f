#include "launcher/live_steps.h"

#include "config/config_provider.h"
#include "config/load_config.h"

namespace oci {
namespace {

// Operations whose subsystem this build does not have yet end the attempt with this text.
Error notBuilt(std::string_view operation) {
  return Error(std::string(operation) + " is not part of this build yet");
}

}  // namespace

Result<Config> LiveSteps::loadConfig() {
  return oci::loadConfig(process_.environment);
}

Status LiveSteps::buildConfigProvider(const Config& cfg) {
  auto provider =
      oci::buildConfigProvider(cfg, {process_.environment, process_.home}, process_.logger);
  if (!provider) return fail(provider.error());
  provider_ = std::move(*provider);
  return {};
}

Status LiveSteps::createComputeClient() {
  return fail(notBuilt("the Compute client"));
}

Status LiveSteps::createIdentityClient() {
  return fail(notBuilt("the Identity client"));
}

Result<std::vector<std::string>> LiveSteps::listAvailabilityDomains(const std::string&) {
  return fail(notBuilt("listing availability domains"));
}

Result<std::vector<Instance>> LiveSteps::listInstances(const std::string&) {
  return fail(notBuilt("listing instances"));
}

std::string LiveSteps::checkExistingInstances(const Config&, const std::vector<Instance>&) {
  return {};
}

LaunchOutcome LiveSteps::createInstance(const Config&, const std::string&) {
  return {fail(notBuilt("launching")), std::nullopt};
}

void LiveSteps::handleSuccess(const Config&) {}

void LiveSteps::handleFailure(const Config&) {}

}  // namespace oci
