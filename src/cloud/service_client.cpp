/*
 * Builds clients for one regional service and carries each call through nested layers. call()
 * fixes the schedule and hands an attempt to runWithRetries; the attempt checks the deadline, then
 * the breaker, and then goes through send(), which may itself send the request more than once when
 * a session signs. The breaker and the retry schedule therefore see one outcome per attempt,
 * however many sends lay behind it.
 */
#include "cloud/service_client.h"

#include <algorithm>

#include "base/format.h"
#include "cloud/circuit_breaker_settings.h"
#include "oci/client_info.h"

namespace oci {
namespace {

constexpr std::string_view kBadConfiguration = "can not create client, bad configuration: %s";
constexpr std::string_view kInstancePrincipalsFailed =
    "can not create client, instance-principal credentials: %v";

std::string_view serviceName(Service service) {
  if (service == Service::kLimits) return "Limits";
  return service == Service::kIdentity ? "Identity" : "Compute";
}

std::string_view basePath(Service service) {
  return service == Service::kLimits ? kLimitsBasePath : kBasePath;
}

}  // namespace

Result<std::unique_ptr<ServiceClient>> ServiceClient::create(Service service, const Signer& chosen,
                                                             Services& services) {
  // Comes before the credential check and the region lookup, since both read the credentials that
  // the session supplies.
  if (InstancePrincipalSession* session = chosen.session()) {
    if (auto ready = session->ensureFresh(services); !ready) {
      return fail(format(kInstancePrincipalsFailed, {ready.error()}));
    }
  }
  const CredentialsProvider& signer = chosen.credentials();
  if (auto check = checkCredentials(signer); !check) {
    return fail(format(kBadConfiguration, {check.error()}));
  }
  const std::string region = signer.region().value_or("");
  const std::string name(serviceName(service));
  ServiceEndpoint endpoint{name,
                           "https://" + services.regions.host(service, region),
                           std::string(basePath(service)),
                           userAgent(services.environment),
                           signer,
                           services.transport,
                           services.clock,
                           chosen.oboToken(),
                           requestLog(services)};
  std::optional<CircuitBreaker> breaker;
  if (auto settings =
          circuitBreakerFor(name, service == Service::kIdentity, services.environment)) {
    breaker.emplace(std::move(*settings), services.clock);
  }
  return std::unique_ptr<ServiceClient>(new ServiceClient(
      std::move(endpoint), chosen.session(), scheduleFromEnvironment(services.environment),
      std::move(breaker), services));
}

// Instance-principal credentials: a request that gets no answer, or a 401 because the token
// was refused, is sent again (with a new token after a 401) up to kPrincipalSends times.
CallOutcome ServiceClient::send(const CallDetails& details) {
  // The loop ends only through its returns. With kPrincipalSends at 3, the third outcome is
  // returned whatever it is, so there are at most two waits.
  for (int sends = 1;; ++sends) {
    CallOutcome outcome = signedCall(endpoint_, details);
    if (session_ == nullptr) return outcome;
    const NoAnswer* none = outcome.noAnswer();
    // Only the kSent stage counts: a request that never went out, for example because it could not
    // be signed, is not repeated here.
    const bool unanswered = none != nullptr && none->stage == NoAnswer::Stage::kSent;
    const bool refused = outcome.response() != nullptr && outcome.response()->statusCode == 401;
    if ((!unanswered && !refused) || sends == kPrincipalSends) return outcome;
    // Gives back the outcome in hand when the wait would use up the remaining time; exactly one
    // second left is already too little.
    if (limits_ && services_.clock.steadyNow() + kPrincipalResendWait >= limits_->deadline) {
      return outcome;
    }
    // Drops the refused token, so that the next signedCall does not sign with it again.
    if (refused) session_->invalidate();
    services_.sleeper.sleepFor(kPrincipalResendWait);
  }
}

CallOutcome ServiceClient::call(CallDetails details, const RetrySchedule& operationDefault) {
  RetrySchedule schedule = scheduleForCall(operationDefault, schedule_);
  if (limits_) schedule.maxAttempts = std::min(schedule.maxAttempts, limits_->maxAttempts);
  // Set after the limit is applied, so the flag reflects the attempts this call may really make.
  details.scheduleRetries = schedule.allowsRetries();
  // Relies on the scheme that create() puts before the host; without "://" the offset would be
  // meaningless.
  const std::string hostName = endpoint_.host.substr(endpoint_.host.find("://") + 3);
  const std::string path = "/" + endpoint_.basePath + details.operationPath;
  // Lives outside the lambda to last from one attempt to the next. It is empty during the first,
  // which keeps beforeRetry from being told of a first send.
  std::optional<CallOutcome> previous;
  const auto attempt = [&]() -> CallOutcome {
    if (limits_) {
      if (previous && limits_->beforeRetry) limits_->beforeRetry(details, *previous);
      // The cast drops fractions, so less than one millisecond left counts as a passed deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limits_->deadline - services_.clock.steadyNow());
      if (left <= std::chrono::milliseconds::zero()) {
        return NoAnswer{NoAnswer::Stage::kNotSent, Error(std::string(kDeadlinePassed))};
      }
      details.timeout = std::min(limits_->perAttempt, left);
    }
    // Asked after the deadline check, so an attempt that ran out of time neither asks the breaker
    // nor is recorded by it.
    if (breaker_) {
      if (auto allowed = breaker_->allow(hostName, path); !allowed) {
        return NoAnswer{NoAnswer::Stage::kRefused, std::move(allowed.error())};
      }
    }
    CallOutcome outcome = send(details);
    if (breaker_) breaker_->record(outcome);
    if (limits_) previous = outcome;
    return outcome;
  };
  return runWithRetries(schedule, attempt, services_.sleeper, services_.random);
}

}  // namespace oci
