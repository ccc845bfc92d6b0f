/*
 * Turns an option's text into a number of minutes or a finished error message, leaving the integer
 * syntax to parseIntegerLiteral.
 */
#include "base/period_minutes.h"

#include "base/format.h"
#include "base/integer_literal.h"

namespace oci {
namespace {

constexpr std::string_view kInvalidValue = "invalid value %q for flag -%s: %v";
constexpr std::string_view kParseError = "parse error";
constexpr std::string_view kOutOfRange = "value out of range";

}  // namespace

std::expected<int64_t, std::string> parsePeriodMinutes(std::string_view value,
                                                       std::string_view flag) {
  const auto minutes = parseIntegerLiteral(value);
  if (minutes && *minutes >= 0 && *minutes <= kMaxMinutes) return *minutes;
  // The range message covers two cases: a literal refused for something other than its syntax, and
  // a parsed number outside the limits, such as -1 or 153722868.
  const bool syntax = !minutes && minutes.error() == LiteralError::kSyntax;
  return std::unexpected(format(kInvalidValue, {value, flag, syntax ? kParseError : kOutOfRange}));
}

}  // namespace oci
