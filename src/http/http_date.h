// Dates on the wire and in error texts.
//
// A request's "Date" header is an IMF-fixdate in UTC: "Tue, 14 May 2024 09:05:00 GMT".
//
// An answer's "Date" header is read in any of these forms (weekday and month names in any letter
// case; the weekday must be a real name but need not match the date):
//
//   RFC 3339        2024-05-14T09:05:00Z   2024-05-14T11:05:00.25+02:00
//                   (any number of fraction digits, the first nine kept)
//   RFC 1123        Tue, 14 May 2024 09:05:00 GMT   Tue, 4 May 2024 09:05:00 GMT
//   RFC 850         Tuesday, 14-May-24 09:05:00 GMT   (years 69-99 are 19xx, 00-68 are 20xx)
//   asctime         Tue May  4 09:05:00 2024   (a day of one digit padded with a blank or not)
//
// The zone of the RFC 1123 and RFC 850 forms must be "GMT" or "UTC": an abbreviation of any
// other zone does not say its offset, and a wrong time would be worse than none. A seconds
// field of 60 and impossible dates (30 February) are refused, and so are years before 1678 and
// after 2261, which a time point of the system clock cannot hold.
//
// The zone is kept for display: "GMT" and "UTC" by name, "Z" and asctime as UTC, and a numeric
// offset without a name by the offset itself, so that timestamps read
//   2024-05-14 09:05:00 +0000 GMT
//   2024-05-14 09:05:00 +0000 UTC
//   2024-05-14 11:05:00.25 +0200 +0200
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace oci {

// A point in time and the zone it is shown in.
struct ZonedTime {
  std::chrono::system_clock::time_point instant;
  std::chrono::seconds offset{0};  // east of UTC
  std::string zoneName;            // "" shows the offset in its place
};

// "Tue, 14 May 2024 09:05:00 GMT"; fractions of a second are dropped.
std::string imfFixdate(std::chrono::system_clock::time_point time);

// nullopt when `value` (blanks and tabs around it ignored) is in none of the forms above.
std::optional<ZonedTime> parseHttpDate(std::string_view value);

// `time` in the process's local zone (TZ), with the zone's abbreviation.
ZonedTime localZonedTime(std::chrono::system_clock::time_point time);

// "2024-05-14 09:05:00 +0000 GMT": the wall time in the zone, fractional seconds only when not
// zero and without trailing zeros ("09:05:00.25"), the offset as +hhmm, and the zone's name.
std::string displayTimestamp(const ZonedTime& time);

}  // namespace oci
