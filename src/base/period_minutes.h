// The value of -t, the minutes between attempts, as oci-launcher takes it and
// oci-launcher-check judges it: an integer in the syntax of integer_literal.h, 0 (a single
// attempt) or 1 … kMaxMinutes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace oci {

// The longest period whose length in nanoseconds fits a signed 64-bit integer (about 292 years).
inline constexpr int64_t kMaxMinutes = 153'722'867;

// An option given last with no value after it; %s is the option's name without dashes.
inline constexpr std::string_view kFlagNeedsArgument = "flag needs an argument: -%s";

// The minutes in `value`, or the message naming `flag` (without dashes):
// "invalid value %q for flag -%s: " then "parse error" for text outside the syntax, or
// "value out of range" for an integer outside 0 … kMaxMinutes.
std::expected<int64_t, std::string> parsePeriodMinutes(std::string_view value,
                                                       std::string_view flag);

}  // namespace oci
