#include "launcher/attempt.h"

#include "base/pause.h"
#include "launcher/census.h"
#include "launcher/follow_launch.h"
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
constexpr std::string_view kDomainPassedOver = "Skipping domain %s: capacity report says %s";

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

// The status of a report that says a launch in `domain` now would fail: no host capacity, or no
// hosts of the shape at all; nullopt when the domain should be tried. A report that failed, or
// that says anything else, withholds nothing: only the launch's own answer is sure.
std::optional<std::string> reportedWithout(CloudOperations& cloud, const Config& settings,
                                           const std::string& domain) {
  const auto report = cloud.CreateComputeCapacityReport(settings, domain);
  if (!report) return std::nullopt;
  switch (hostCapacity(*report)) {
    case HostCapacity::kOutOfHostCapacity:
    case HostCapacity::kHardwareNotSupported:
      return report->availabilityStatus;
    case HostCapacity::kHasCapacity:
    case HostCapacity::kUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

// The end of an attempt whose launch OCI accepted, once the instance was followed.
AttemptEnd followed(const Config& settings, const Launched& launched, CloudOperations& cloud,
                    OutcomeReporter& reporter, const Clock& clock, Sleeper& sleeper,
                    Logger& logger) {
  using State = FollowedLaunch::State;
  const FollowedLaunch followed = followLaunch(settings, launched, cloud, clock, sleeper, logger);
  if (followed.notice) reporter.notify(settings, *followed.notice);
  if (followed.state == State::kTerminated) {
    return {AttemptEnd::Kind::kTerminatedAfterLaunch, std::nullopt};
  }
  return {AttemptEnd::Kind::kCreated, std::nullopt, {}, followed.state == State::kRunning};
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
  report.end = run(std::move(prepared->settings), *prepared->cloud, reporter, services.clock,
                   services.random, services.sleeper, services.logger);
  return report;
}

AttemptEnd run(Config settings, CloudOperations& cloud, OutcomeReporter& reporter,
               const Clock& clock, Random& random, Sleeper& sleeper, Logger& logger) {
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
    if (settings.CheckCapacityFirst) {
      if (const auto without = reportedWithout(cloud, settings, domain)) {
        // The report was a request as much as a launch is: the same pause keeps the requests
        // to Compute as far apart as a walk of refused launches, which OCI tolerates, where
        // back-to-back reports over every domain at every tick would invite throttling.
        pause(random, sleeper);
        logger.printf(kDomainPassedOver, {domain, *without});
        continue;
      }
    }
    logger.println({kTryingDomain, domain});
    const LaunchOutcome outcome = cloud.createInstance(settings, domain);
    if (outcome) {
      reporter.report(settings, true);
      if (!settings.WaitForRunning) return {Kind::kCreated, std::nullopt};
      return followed(settings, *outcome, cloud, reporter, clock, sleeper, logger);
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
