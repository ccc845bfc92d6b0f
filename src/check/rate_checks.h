// The request rate of `-t MINUTES`: how many requests a day the launcher's periodic mode would
// send with these settings, per attempt the domain listing (only when OCI_AVAILABILITY_DOMAIN is
// empty), the census (one request per page, so "at least") and one launch per domain tried at
// most. Oracle publishes no limit; users report throttling below about 20 s between calls and
// suspended accounts after weeks of attempts every one to ten minutes, so a period below
// kCalmestMinutes without OCI_BACKOFF_WHEN_THROTTLED is a warning.
#pragma once

#include <cstdint>
#include <string>

#include "check/check_state.h"

namespace oci {

inline constexpr int64_t kCalmestMinutes = 5;

// The line's text for `minutes` (1 … kMaxMinutes) between attempts, `tried` domains (0 when not
// known: the listing was not read) and the settings' list of domains empty or not.
std::string requestRate(int64_t minutes, size_t tried, bool listsDomains);

// One line, "ok" or "warn", on the topic "request rate". Nothing for minutes 0 (a single
// attempt).
void checkRequestRate(CheckState& state, int64_t minutes);

}  // namespace oci
