/*
 * Decides whether a failed attempt is sent again and how long to wait before that. shouldRetry
 * looks first for an error answer from the service and only without one at the transport failure;
 * runWithRetries then calls waitAfter with the number of the attempt that failed.
 */
#include "cloud/retry_schedule.h"

#include <algorithm>
#include <cstdint>

#include "cloud/environment_switch.h"

namespace oci {
namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;

bool shouldRetryTransportFailure(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::kTimeout:
    case TransportFailure::kTemporaryNetworkFailure:
    case TransportFailure::kBrokenConnection:
    case TransportFailure::kEarlyEnd:
      return true;
    case TransportFailure::kOther:
      return false;
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return false;
}

bool shouldRetryErrorAnswer(const ApiError& error) {
  const int status = error.statusCode;
  // Returns at once, so a 409 with another code is final.
  if (status == 409) return error.code == "IncorrectState";
  if (status == 429) return error.code == "TooManyRequests";
  // Must come before the range check below, which would accept every 501.
  if (status == 501) return error.code != "MethodNotImplemented";
  return status >= 500 && status <= 504;
}

}  // namespace

bool shouldRetry(const CallOutcome& outcome) {
  if (const ApiError* error = outcome.apiError()) return shouldRetryErrorAnswer(*error);
  // A refusal by the circuit breaker has no transport failure: sending again at once would
  // only be refused again.
  const auto failure = outcome.transportFailure();
  return failure && shouldRetryTransportFailure(*failure);
}

std::chrono::milliseconds waitAfter(int failedAttempt, Random& random) {
  // The exponent is capped before shifting: 2^5 s already exceeds the longest wait.
  const int exponent = std::clamp(failedAttempt - 1, 0, 5);
  // Attempt 3 gives exponent 2 and so 4 s; attempt 6 gives 32 s, cut to 30 below.
  const std::chrono::seconds doubling(int64_t{1} << exponent);
  const std::chrono::milliseconds fraction(
      static_cast<std::chrono::milliseconds::rep>(random.below(kMillisecondsPerSecond)));
  // The cap applies before the fraction is added, so the longest wait is 30.999 s.
  return std::min(doubling, kLongestRetryWait) + fraction;
}

std::optional<RetrySchedule> scheduleFromEnvironment(const Environment& environment) {
  const std::optional<bool> enabled = environmentSwitch(environment, kRetrySwitchVariable);
  // An unset switch differs from "false": it leaves each operation its own default.
  if (!enabled) return std::nullopt;
  return *enabled ? kDefaultRetrySchedule : kSingleAttemptSchedule;
}

}  // namespace oci
