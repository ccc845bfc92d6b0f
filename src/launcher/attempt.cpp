#include "launcher/attempt.h"

#include "base/pause.h"

namespace oci {
namespace {

constexpr std::string_view kLoadConfigFailed = "Error loading config: %v";
constexpr std::string_view kProviderFailed = "Error building config provider: %v";
constexpr std::string_view kComputeClientFailed = "Error creating compute client: %v";
constexpr std::string_view kIdentityClientFailed = "Error creating identity client: %v";
constexpr std::string_view kDiscoveryFailed = "Error listing availability domains: %v";
constexpr std::string_view kListingFailed = "Error listing instances: %v";
constexpr std::string_view kTryingDomain = "Trying domain: ";
constexpr std::string_view kServiceRefused = "Something went wrong in domain %s: %s";
constexpr std::string_view kNoAnswer = "Error creating instance in domain %s: %v";
constexpr std::string_view kDomainExhausted = "Domain out of capacity: ";

}  // namespace

bool run(AttemptSteps& steps, Random& random, Sleeper& sleeper, Logger& logger) {
  auto loaded = steps.loadSettings();
  if (!loaded) {
    logger.printf(kLoadConfigFailed, {loaded.error()});
    return false;
  }
  Settings cfg = std::move(*loaded);
  if (auto built = steps.loadCredentials(cfg); !built) {
    logger.printf(kProviderFailed, {built.error()});
    return false;
  }
  if (auto compute = steps.createComputeClient(); !compute) {
    logger.printf(kComputeClientFailed, {compute.error()});
    return false;
  }
  if (auto identity = steps.createIdentityClient(); !identity) {
    logger.printf(kIdentityClientFailed, {identity.error()});
    return false;
  }
  if (cfg.availabilityDomains.empty()) {
    auto domains = steps.listAvailabilityDomains(cfg.tenancyId);
    if (!domains) {
      logger.printf(kDiscoveryFailed, {domains.error()});
      return false;
    }
    cfg.availabilityDomains = std::move(*domains);
  }
  const auto instances = steps.listInstances(cfg.tenancyId);
  if (!instances) {
    logger.printf(kListingFailed, {instances.error()});
    return false;
  }
  if (const std::string census = steps.checkExistingInstances(cfg, *instances); !census.empty()) {
    logger.println({census});
    return false;
  }
  for (const std::string& domain : cfg.availabilityDomains) {
    logger.println({kTryingDomain, domain});
    const LaunchOutcome outcome = steps.createInstance(cfg, domain);
    if (outcome.status) {
      steps.handleSuccess(cfg);
      return true;
    }
    pause(random, sleeper);
    const Error& error = outcome.status.error();
    // Only an answer from the service can say the domain is full: a refusal that was never
    // sent (an open circuit breaker) may quote an earlier answer's words.
    const bool answered = outcome.httpStatus.has_value();
    if (!answered || error.message().find(kOutOfCapacity) == std::string::npos) {
      if (outcome.httpStatus) {
        logger.printf(kServiceRefused, {domain, *outcome.httpStatus});
      } else {
        logger.printf(kNoAnswer, {domain, error});
      }
      return false;
    }
    logger.println({kDomainExhausted, domain});
  }
  steps.handleFailure(cfg);
  return false;
}

}  // namespace oci
