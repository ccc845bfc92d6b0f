#include "launcher/attempt.h"

#include "base/pause.h"
#include "launcher/census.h"
#include "launcher/free_allowance.h"
#include "launcher/prepare_attempt.h"

namespace oci {
namespace {

constexpr std::string_view kDiscoveryFailed = "Error listing availability domains: %v";
constexpr std::string_view kListingFailed = "Error listing instances: %v";
constexpr std::string_view kTryingDomain = "Trying domain: ";
constexpr std::string_view kServiceRefused = "Something went wrong in domain %s: %s";
constexpr std::string_view kNoAnswer = "Error creating instance in domain %s: %v";
constexpr std::string_view kDomainExhausted = "Domain out of capacity: ";

// Only the service's own error can say the domain is full: a refusal that was never sent (an
// open circuit breaker) may quote an earlier answer's words.
bool outOfCapacity(const CallError& refused) {
  return refused.apiError && refused.apiError->message.find(kOutOfCapacity) != std::string::npos;
}

// The end of an attempt that `call` failed, with what the service answered it.
AttemptEnd failedAt(CloudCall call, const CallError& error) {
  return {
      AttemptEnd::Kind::kOtherError,
      FailedCall{call, error.httpStatus, error.apiError ? error.apiError->code : std::string()}};
}

}  // namespace

AttemptReport runAttempt(Services& services, const FailureNoticePostscript& postscript) {
  auto prepared = prepareAttempt(services);
  if (!prepared) {
    services.logger.write(prepared.error().line);
    return {AttemptEnd{}, std::move(prepared.error().settings)};
  }
  AttemptReport report{AttemptEnd{}, prepared->settings};
  NotifyingReporter reporter(services, postscript);
  report.end = run(std::move(prepared->settings), *prepared->cloud, reporter, services.random,
                   services.sleeper, services.logger);
  return report;
}

AttemptEnd run(Config settings, CloudOperations& cloud, OutcomeReporter& reporter, Random& random,
               Sleeper& sleeper, Logger& logger) {
  using Kind = AttemptEnd::Kind;
  if (settings.AvailabilityDomains.empty()) {
    auto domains = cloud.ListAvailabilityDomains(settings.TenancyID);
    if (!domains) {
      logger.printf(kDiscoveryFailed, {domains.error()});
      return failedAt(CloudCall::kListAvailabilityDomains, domains.error());
    }
    settings.AvailabilityDomains = std::move(*domains);
  }
  const auto instances = cloud.ListInstances(settings.TenancyID);
  if (!instances) {
    logger.printf(kListingFailed, {instances.error()});
    return failedAt(CloudCall::kListInstances, instances.error());
  }
  if (const std::string census = checkExistingInstances(settings, *instances); !census.empty()) {
    logger.println({census});
    return {Kind::kCensusLimit, std::nullopt};
  }
  if (settings.AlwaysFreeOnly) {
    const AllowanceVerdict verdict = judgeAllowance(settings, *instances);
    if (!verdict.unsizedLine.empty()) logger.println({verdict.unsizedLine});
    logger.println({verdict.line});
    if (verdict.withheld) return {Kind::kAllowanceWithheld, std::nullopt, verdict.line};
  }
  for (const std::string& domain : settings.AvailabilityDomains) {
    logger.println({kTryingDomain, domain});
    const LaunchOutcome outcome = cloud.createInstance(settings, domain);
    if (outcome) {
      reporter.report(settings, true);
      return {Kind::kCreated, std::nullopt};
    }
    pause(random, sleeper);
    const CallError& refused = outcome.error();
    if (!outOfCapacity(refused)) {
      if (refused.httpStatus) {
        logger.printf(kServiceRefused, {domain, *refused.httpStatus});
      } else {
        logger.printf(kNoAnswer, {domain, refused});
      }
      return failedAt(CloudCall::kLaunchInstance, refused);
    }
    logger.println({kDomainExhausted, domain});
  }
  reporter.report(settings, false);
  return {Kind::kAllDomainsFull, std::nullopt};
}

}  // namespace oci
