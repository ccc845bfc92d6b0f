/*
 * Turns the end of the last attempt into a number of ticks to skip. record() stores that end;
 * afterFailedAttempt() then classifies it, moves the count of throttled attempts in a row, and
 * writes the line and message that go with the change. The two must run in that order, since the
 * second reads what the first stored.
 */
#include "launcher/throttle_backoff.h"

#include <algorithm>

#include "base/format.h"
#include "launcher/heartbeat.h"
#include "notify/channels.h"

namespace oci {
namespace {

constexpr std::string_view kTooManyRequests = "TooManyRequests";
constexpr std::string_view kStatus429 = "429";

}  // namespace

bool endedThrottled(const AttemptEnd& end) {
  // An end without a failed call, such as every domain full, cannot be a 429.
  if (!end.failedCall) return false;
  const FailedCall& failed = *end.failedCall;
  if (failed.errorCode == kTooManyRequests) return true;
  // The status line ("429 Too Many Requests") may come without a code when the body was not
  // an error body.
  return failed.httpStatus && (*failed.httpStatus == kStatus429 ||
                               failed.httpStatus->starts_with(std::string(kStatus429) + " "));
}

int64_t ticksToSkip(int64_t inARow, std::chrono::nanoseconds period) {
  // Skipping n ticks makes a gap of n + 1 periods, hence the minus one: 60 / 5 - 1 = 11. A period
  // above an hour divides to 0, and max lifts the -1 to 0.
  const int64_t most =
      std::max<int64_t>(0, std::chrono::nanoseconds(kLongestThrottledGap) / period - 1);
  // Keeps the shift at 61 or less, inside int64_t.
  if (inARow - 1 >= 62) return most;
  return std::min(most, int64_t{1} << (inARow - 1));
}

void ThrottleBackoff::record(const AttemptReport& report) {
  lastEnd_ = report.end;
  if (report.settings) settings_ = report.settings;
}

int64_t ThrottleBackoff::afterFailedAttempt(const UpcomingTicks& ticks, const Clock& clock,
                                            Sleeper& sleeper, HttpTransport& transport,
                                            Logger& logger) {
  // Switched off in mid-run, the count is dropped without a line, so switching on again starts at
  // 1 tick.
  if (!settings_ || !settings_->BackoffWhenThrottled) {
    inARow_ = 0;
    return 0;
  }
  if (!endedThrottled(lastEnd_)) {
    if (inARow_ == 0) return 0;
    inARow_ = 0;
    const auto next = ticks.attemptAt(0);
    logger.printf(kNoLongerThrottledLine, {localTimestamp(next)});
    notify(kNoLongerThrottledTitle, kNoLongerThrottledBodyFormat, next, clock, sleeper, transport,
           logger);
    return 0;
  }
  ++inARow_;
  const int64_t skipped = ticksToSkip(inARow_, ticks.period);
  const auto next = ticks.attemptAt(skipped);
  logger.printf(kThrottledLine, {localTimestamp(next), skipped});
  if (inARow_ == 1)
    notify(kThrottledTitle, kThrottledBodyFormat, next, clock, sleeper, transport, logger);
  return skipped;
}

void ThrottleBackoff::notify(std::string_view title, std::string_view bodyFormat,
                             std::chrono::system_clock::time_point next, const Clock& clock,
                             Sleeper& sleeper, HttpTransport& transport, Logger& logger) const {
  // `settings_` holds a value here: afterFailedAttempt returns before calling this when it is
  // empty.
  const Notifiers notifiers = notifiersFor(*settings_, transport, clock, sleeper, logger);
  if (notifiers.empty()) return;
  const Message message{std::string(title),
                        format(bodyFormat, {describeEnd(lastEnd_), localTimestamp(next)}),
                        kThrottledTags, settings_->NTFYPriority};
  postToEach(notifiers, message, logger);
}

}  // namespace oci
