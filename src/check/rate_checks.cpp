/*
 * Estimates how many requests a day a given period between attempts leads to, and reports it on
 * one line. checkRequestRate takes the number of domains from triedDomains, has requestRate build
 * the text, and then picks warn or ok. It reads state.settings, which must be loaded first.
 */
#include "check/rate_checks.h"

#include "base/format.h"
#include "check/cloud_checks.h"

namespace oci {
namespace {

constexpr int64_t kMinutesADay = 24 * 60;
constexpr std::string_view kTopic = "request rate";
// Minutes, attempts a day, then the requests a day, then what one attempt sends.
constexpr std::string_view kRateFormat = "-t %d: %s a day, %s (each: %s)";
constexpr std::string_view kLaunches = "one launch per domain tried at most";
constexpr std::string_view kReported =
    "users report suspended accounts after weeks of attempts every one to ten minutes, and "
    "throttling below about 20 s between calls";
constexpr std::string_view kAdvice = "set -t to 5 or more, or OCI_BACKOFF_WHEN_THROTTLED=true";

std::string attemptsADay(int64_t minutes) {
  // Beyond 1440 minutes the division would give 0 attempts.
  if (minutes > kMinutesADay) return "at most one attempt";
  return format("%d attempts", {kMinutesADay / minutes});
}

}  // namespace

// With 5 minutes, 3 domains and a listing, 1440 / 5 gives 288 attempts of 2 to 5 requests: "at
// least 576 to 1440 requests". minutes must not be 0, as it is a divisor.
std::string requestRate(int64_t minutes, size_t tried, bool listsDomains) {
  // A day holds fewer than one attempt for a period over a day: count one.
  const int64_t attempts = std::max<int64_t>(1, kMinutesADay / minutes);
  const int64_t fewest = (listsDomains ? 1 : 0) + 1;  // the census, and no launch
  std::string each = listsDomains ? "the domain listing, " : "";
  each += "at least one census request per page, ";
  std::string perDay;
  each += kLaunches;
  // An unknown number of domains leaves no upper figure to give, so only the lower one is shown.
  if (tried == 0) {
    perDay = format("at least %d requests", {attempts * fewest});
  } else {
    const int64_t most = fewest + int64_t(tried);
    each += format(" (domains tried: %d)", {int64_t(tried)});
    perDay = format("at least %d to %d requests", {attempts * fewest, attempts * most});
  }
  return format(kRateFormat, {minutes, attemptsADay(minutes), perDay, each});
}

void checkRequestRate(CheckState& state, int64_t minutes) {
  // Also keeps 0 away from the division in requestRate.
  if (minutes == 0) return;
  const std::string found =
      requestRate(minutes, triedDomains(state).size(), state.settings.AvailabilityDomains.empty());
  // The comparison is strict: 4 minutes warns, 5 does not. With BackoffWhenThrottled set, even 1
  // minute is reported as ok.
  if (minutes < kCalmestMinutes && !state.settings.BackoffWhenThrottled) {
    state.report.warn(kTopic, found + "; " + std::string(kReported), kAdvice);
    return;
  }
  state.report.ok(kTopic, found);
}

}  // namespace oci
