// How often one cloud call is sent. Every call runs under a RetrySchedule: the operation's
// default (ListAvailabilityDomains: kDefaultRetrySchedule; ListInstances and LaunchInstance:
// kSingleAttemptSchedule), unless the client carries a schedule of its own from the environment
// switch OCI_SDK_DEFAULT_RETRY_ENABLED, which then holds for all of its operations.
//
// Under a schedule of several attempts a failed attempt is sent again when its failure may pass
// by itself (shouldRetry), after a wait that doubles from 1 s up to 30 s plus a random fraction
// of a second, so that many clients that failed together do not come back together. The
// outcome of the call is the outcome of its last attempt, unchanged.
//
// Waits go through the Sleeper and the fraction through the process-wide Random, so schedules
// are tested without waiting.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/environment.h"
#include "oci/call_outcome.h"

namespace oci {

inline constexpr std::string_view kRetrySwitchVariable = "OCI_SDK_DEFAULT_RETRY_ENABLED";

inline constexpr std::chrono::seconds kLongestRetryWait{30};

struct RetrySchedule {
  int maxAttempts;  // the greatest number of attempts of one call; at least 1

  // More than one attempt: what "opc-client-retries" says.
  bool allowsRetries() const { return maxAttempts > 1; }

  bool operator==(const RetrySchedule&) const = default;
};

inline constexpr RetrySchedule kDefaultRetrySchedule{8};
inline constexpr RetrySchedule kSingleAttemptSchedule{1};

// Whether a failed attempt is worth sending again. True when no whole answer came because of a
// time-out, a temporary network failure, a broken connection or an early end of the answer
// stream (also for the body of an answer outside 400 to 599); and for
// the error answers 409 with code "IncorrectState", 429 with code "TooManyRequests", and 500 to
// 504 except 501 with code "MethodNotImplemented". False for every other failure, for a request
// never sent or refused by the circuit breaker, and for every success.
bool shouldRetry(const CallOutcome& outcome);

// REQUIRES: failedAttempt >= 1.
// The wait after attempt number `failedAttempt` failed: 2^(failedAttempt-1) s, at most
// kLongestRetryWait, plus a fraction of a second drawn uniformly in whole milliseconds
// (random.below(1000)). So 1, 2, 4, 8, 16, 30, 30, … seconds and 0 to 999 ms.
std::chrono::milliseconds waitAfter(int failedAttempt, Random& random);

// The client's schedule from OCI_SDK_DEFAULT_RETRY_ENABLED (read when a client is built):
// "true" in any letter case gives kDefaultRetrySchedule, "false" kSingleAttemptSchedule; any
// other value, or none, gives nullopt and each operation keeps its default.
std::optional<RetrySchedule> scheduleFromEnvironment(const Environment& environment);

// The schedule a call runs under: the client's when it has one, else the operation's default.
inline RetrySchedule scheduleForCall(const RetrySchedule& operationDefault,
                                     const std::optional<RetrySchedule>& clientSchedule) {
  return clientSchedule.value_or(operationDefault);
}

// Runs one call under `schedule` and returns the outcome of its last attempt.
//
// `attempt()` makes one attempt and returns its CallOutcome. It is called anew for every
// attempt, so it must form and sign the request anew each time (new "Date", new
// "opc-request-id", new signature) while the body and operation headers such as the launch's
// retry token, made once before the call, stay the same. When the client has a circuit breaker,
// `attempt` asks it first and reports to it afterwards (circuit_breaker.h); a refused attempt
// is a NoAnswer with stage kRefused and so ends the call.
//
// After a failed attempt that shouldRetry() accepts, and that was not the last permitted one,
// the runner sleeps waitAfter(n) and tries again. No wait follows the last attempt.
template <class Attempt>
CallOutcome runWithRetries(const RetrySchedule& schedule, Attempt&& attempt, Sleeper& sleeper,
                           Random& random) {
  for (int n = 1;; ++n) {
    CallOutcome outcome = attempt();
    if (n >= schedule.maxAttempts || !shouldRetry(outcome)) return outcome;
    sleeper.sleepFor(waitAfter(n, random));
  }
}

}  // namespace oci
