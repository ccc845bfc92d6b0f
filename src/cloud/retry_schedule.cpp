#include "cloud/retry_schedule.h"

#include <algorithm>
#include <cstdint>

#include "cloud/environment_switch.h"

namespace oci {
namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;

bool shouldRetryWithoutAnswer(NoAnswer why) {
  switch (why) {
    case NoAnswer::kTimeout:
    case NoAnswer::kTemporaryNetworkFailure:
    case NoAnswer::kBrokenConnection:
    case NoAnswer::kEarlyEnd:
      return true;
    case NoAnswer::kRefused:  // sending again at once would only be refused again
    case NoAnswer::kOther:
      return false;
  }
  return false;
}

bool shouldRetryErrorAnswer(const AttemptResult& result) {
  const int status = result.statusCode;
  if (status == 409) return result.code == "IncorrectState";
  if (status == 429) return result.code == "TooManyRequests";
  if (status == 501) return result.code != "MethodNotImplemented";
  return status >= 500 && status <= 504;
}

}  // namespace

std::string_view clientRetriesValue(const RetrySchedule& schedule) {
  return schedule.allowsRetries() ? kClientRetriesAllowed : kClientRetriesNotAllowed;
}

bool shouldRetry(const AttemptResult& result) {
  if (!result.answered) return result.why && shouldRetryWithoutAnswer(*result.why);
  return result.isErrorAnswer() && shouldRetryErrorAnswer(result);
}

std::chrono::milliseconds waitAfter(int failedAttempt, Random& random) {
  // The exponent is capped before shifting: 2^5 s already exceeds the longest wait.
  const int exponent = std::clamp(failedAttempt - 1, 0, 5);
  const std::chrono::seconds doubling(int64_t{1} << exponent);
  const std::chrono::milliseconds fraction(
      static_cast<std::chrono::milliseconds::rep>(random.below(kMillisecondsPerSecond)));
  return std::min(doubling, kLongestRetryWait) + fraction;
}

std::optional<RetrySchedule> scheduleFromEnvironment(const Environment& environment) {
  const std::optional<bool> enabled = environmentSwitch(environment, kRetrySwitchVariable);
  if (!enabled) return std::nullopt;
  return *enabled ? kDefaultRetrySchedule : kSingleAttemptSchedule;
}

}  // namespace oci
