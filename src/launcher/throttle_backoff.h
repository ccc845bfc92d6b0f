// Backing off when OCI throttles (OCI_BACKOFF_WHEN_THROTTLED), periodic mode only. OCI answers
// too many requests with 429 TooManyRequests and no Retry-After, and accounts that kept calling
// every few minutes for weeks have been suspended; so after an attempt that a 429 ended (any
// call: domains, census, launch) the run skips the next 1 tick of the period, after a second
// such attempt in a row 2, then 4, 8 …, never so many that more than an hour lies between two
// attempts (and never fewer than none: the plain period is the shortest gap). The first attempt
// that no 429 ended puts the run back on every tick.
//
// Each attempt a 429 ended writes kThrottledLine, and the one that ends the back-off writes
// kNoLongerThrottledLine, both with the time of the next attempt; a notification goes through
// the settings' channels (notify/channels.h) when throttling starts and one when it ends. The
// latest settings that loaded decide; with the setting false nothing is skipped, logged or sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/logger.h"
#include "http/http.h"
#include "launcher/attempt.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

// The longest gap between two attempts that skipping ticks may make.
inline constexpr std::chrono::minutes kLongestThrottledGap{60};

// The time of the next attempt (localTimestamp) and the number of ticks skipped before it.
inline constexpr std::string_view kThrottledLine =
    "Throttled by OCI (HTTP 429): next attempt at %s, %d ticks skipped";
inline constexpr std::string_view kNoLongerThrottledLine =
    "No longer throttled: next attempt at %s, back on every tick";

// The mark is U+1F6A6 (vertical traffic light); "## " makes a Markdown heading.
inline constexpr std::string_view kThrottledTitle = "## \U0001F6A6 OCI Launcher Throttled";
inline constexpr std::string_view kNoLongerThrottledTitle =
    "## \U0001F6A6 OCI Launcher No Longer Throttled";
// The attempt's end (describeEnd, heartbeat.h), then the next attempt's time.
inline constexpr std::string_view kThrottledBodyFormat =
    "**Last attempt**: %s\n**Next attempt**: %s\n\n"
    "Attempts skip ticks while OCI keeps answering 429, at most an hour apart.";
inline constexpr std::string_view kNoLongerThrottledBodyFormat =
    "**Last attempt**: %s\n**Next attempt**: %s\n\nAttempts are back on every tick.";
inline constexpr std::string_view kThrottledTags = "cloud,oci,throttled";

// Whether a 429 ended the attempt: the failed call's status 429 or its code TooManyRequests
// (OCI's messages for it vary, so the message is never read).
bool endedThrottled(const AttemptEnd& end);

// The ticks to skip after the `inARow`-th attempt in a row that a 429 ended (from 1): 2^(n-1),
// at most kLongestThrottledGap / period - 1, at least 0. REQUIRES: period > 0, inARow >= 1.
int64_t ticksToSkip(int64_t inARow, std::chrono::nanoseconds period);

// The periodic mode's coming ticks, as the schedule (cli/schedule.h) lends them.
struct UpcomingTicks {
  std::chrono::nanoseconds period;
  // When the next attempt starts (wall clock) if the coming `skipped` ticks are skipped.
  std::function<std::chrono::system_clock::time_point(int64_t skipped)> attemptAt;
};

class ThrottleBackoff {
 public:
  // Keeps how the attempt ended and, when they loaded, its settings.
  void record(const AttemptReport& report);

  // After the recorded attempt, which created nothing: how many of `ticks` to skip, with its
  // line and notification as the header says. `clock`, `sleeper`, `transport` and `logger` serve
  // the notification.
  int64_t afterFailedAttempt(const UpcomingTicks& ticks, const Clock& clock, Sleeper& sleeper,
                             HttpTransport& transport, Logger& logger);

 private:
  void notify(std::string_view title, std::string_view bodyFormat,
              std::chrono::system_clock::time_point next, const Clock& clock, Sleeper& sleeper,
              HttpTransport& transport, Logger& logger) const;

  AttemptEnd lastEnd_;
  std::optional<Config> settings_;
  int64_t inARow_ = 0;  // attempts in a row that a 429 ended, while backing off
};

}  // namespace oci
