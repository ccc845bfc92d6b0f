#include "http/http_date.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <span>

#include "base/ascii.h"

namespace oci {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr std::array<std::string_view, 7> kShortWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The zones an RFC 1123 or RFC 850 date may name; both are UTC.
constexpr std::array<std::string_view, 2> kUtcZoneNames = {"GMT", "UTC"};
constexpr std::string_view kUtc = "UTC";
// The years whose every instant, moved by any zone offset, a system_clock time point (signed
// 64-bit nanoseconds since 1970) holds: it reaches from September 1677 to April 2262.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// The fields of a date as written, before they are checked.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t nanos = 0;
};

// Reads a date left to right; every step consumes what it matched and reports whether it did.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // Takes `text` when it is there; always true.
  bool optional(std::string_view text) {
    literal(text);
    return true;
  }

  // Between `fewest` and `most` decimal digits.
  bool number(size_t fewest, size_t most, int& out) {
    size_t count = 0;
    int value = 0;
    while (count < most && count < rest_.size() && std::isdigit(uc(rest_[count])) != 0) {
      value = value * 10 + (rest_[count] - '0');
      ++count;
    }
    if (count < fewest) return false;
    rest_.remove_prefix(count);
    out = value;
    return true;
  }

  // One of `names`, letter case ignored; `index` is its position in the list.
  bool oneOf(std::span<const std::string_view> names, int& index) {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string_view name = names[i];
      if (equalsIgnoringCase(rest_.substr(0, name.size()), name)) {
        rest_.remove_prefix(name.size());
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  bool oneOf(std::span<const std::string_view> names) {
    int ignored = 0;
    return oneOf(names, ignored);
  }

  bool month(Fields& f) {
    if (!oneOf(kMonths, f.month)) return false;
    ++f.month;
    return true;
  }

  // "hh:mm:ss"
  bool clock(Fields& f) {
    return number(2, 2, f.hour) && literal(":") && number(2, 2, f.minute) && literal(":") &&
           number(2, 2, f.second);
  }

  // "." and one or more digits, of which the first nine count; nothing when there is no ".".
  bool fraction(Fields& f) {
    if (!literal(".")) return true;
    size_t count = 0;
    while (count < rest_.size() && std::isdigit(uc(rest_[count])) != 0) {
      if (count < 9) f.nanos = f.nanos * 10 + (rest_[count] - '0');
      ++count;
    }
    if (count == 0) return false;
    for (size_t scale = count; scale < 9; ++scale) f.nanos *= 10;
    rest_.remove_prefix(count);
    return true;
  }

  // "Z", or "+hh:mm" / "-hh:mm".
  bool rfc3339Zone(seconds& offset, std::string& name) {
    if (literal("Z")) {
      name = kUtc;
      return true;
    }
    const int sign = literal("+") ? 1 : literal("-") ? -1 : 0;
    int h = 0, m = 0;
    if (sign == 0 || !number(2, 2, h) || !literal(":") || !number(2, 2, m) || h > 23 || m > 59) {
      return false;
    }
    offset = sign * (hours(h) + minutes(m));
    name.clear();
    return true;
  }

  bool utcZoneName(std::string& name) {
    int index = 0;
    if (!oneOfExact(kUtcZoneNames, index)) return false;
    name = kUtcZoneNames[static_cast<size_t>(index)];
    return true;
  }

 private:
  static unsigned char uc(char c) { return static_cast<unsigned char>(c); }

  bool oneOfExact(std::span<const std::string_view> names, int& index) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (literal(names[i])) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  std::string_view rest_;
};

std::optional<ZonedTime> build(const Fields& f, seconds offset, std::string zoneName) {
  const std::chrono::year_month_day date{std::chrono::year(f.year),
                                         std::chrono::month(static_cast<unsigned>(f.month)),
                                         std::chrono::day(static_cast<unsigned>(f.day))};
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  if (f.year < kFirstYear || f.year > kLastYear) return std::nullopt;
  const auto wall = std::chrono::sys_days(date) + hours(f.hour) + minutes(f.minute) +
                    seconds(f.second) + nanoseconds(f.nanos);
  return ZonedTime{std::chrono::time_point_cast<system_clock::duration>(wall - offset), offset,
                   std::move(zoneName)};
}

std::optional<ZonedTime> parseRfc3339(std::string_view text) {
  Cursor c(text);
  Fields f;
  seconds offset{0};
  std::string zone;
  if (c.number(4, 4, f.year) && c.literal("-") && c.number(2, 2, f.month) && c.literal("-") &&
      c.number(2, 2, f.day) && c.literal("T") && c.clock(f) && c.fraction(f) &&
      c.rfc3339Zone(offset, zone) && c.done()) {
    return build(f, offset, std::move(zone));
  }
  return std::nullopt;
}

std::optional<ZonedTime> parseRfc1123(std::string_view text) {
  Cursor c(text);
  Fields f;
  std::string zone;
  if (c.oneOf(kShortWeekdays) && c.literal(", ") && c.number(1, 2, f.day) && c.literal(" ") &&
      c.month(f) && c.literal(" ") && c.number(4, 4, f.year) && c.literal(" ") && c.clock(f) &&
      c.literal(" ") && c.utcZoneName(zone) && c.done()) {
    return build(f, seconds(0), std::move(zone));
  }
  return std::nullopt;
}

std::optional<ZonedTime> parseRfc850(std::string_view text) {
  Cursor c(text);
  Fields f;
  std::string zone;
  if (c.oneOf(kLongWeekdays) && c.literal(", ") && c.number(2, 2, f.day) && c.literal("-") &&
      c.month(f) && c.literal("-") && c.number(2, 2, f.year) && c.literal(" ") && c.clock(f) &&
      c.literal(" ") && c.utcZoneName(zone) && c.done()) {
    f.year += f.year >= 69 ? 1900 : 2000;
    return build(f, seconds(0), std::move(zone));
  }
  return std::nullopt;
}

std::optional<ZonedTime> parseAsctime(std::string_view text) {
  Cursor c(text);
  Fields f;
  if (c.oneOf(kShortWeekdays) && c.literal(" ") && c.month(f) && c.literal(" ") &&
      c.optional(" ") && c.number(1, 2, f.day) && c.literal(" ") && c.clock(f) && c.literal(" ") &&
      c.number(4, 4, f.year) && c.done()) {
    return build(f, seconds(0), std::string(kUtc));
  }
  return std::nullopt;
}

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "+0200"; seconds of an offset are not shown.
std::string offsetText(seconds offset) {
  const char sign = offset < seconds(0) ? '-' : '+';
  const auto total = std::chrono::duration_cast<minutes>(std::chrono::abs(offset)).count();
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d%02d", sign, static_cast<int>(total / 60),
                static_cast<int>(total % 60));
  return text;
}

}  // namespace

std::string imfFixdate(system_clock::time_point time) {
  const auto day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(std::chrono::floor<seconds>(time - day));
  const std::chrono::weekday weekday(day);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kShortWeekdays[weekday.c_encoding()].data(), static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1].data(),
                static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::optional<ZonedTime> parseHttpDate(std::string_view value) {
  value = trimBlanks(value);
  for (const auto parse : {parseRfc3339, parseRfc1123, parseRfc850, parseAsctime}) {
    if (auto time = parse(value)) return time;
  }
  return std::nullopt;
}

ZonedTime localZonedTime(system_clock::time_point time) {
  const auto whole = std::chrono::floor<seconds>(time);
  const std::time_t sinceEpoch = whole.time_since_epoch().count();
  std::tm local{};
  localtime_r(&sinceEpoch, &local);
  return ZonedTime{time, std::chrono::seconds(local.tm_gmtoff),
                   local.tm_zone != nullptr ? local.tm_zone : ""};
}

std::string displayTimestamp(const ZonedTime& time) {
  const auto wall = time.instant + time.offset;
  const auto day = std::chrono::floor<days>(wall);
  const std::chrono::year_month_day date(day);
  const auto sinceMidnight = std::chrono::duration_cast<nanoseconds>(wall - day);
  const std::chrono::hh_mm_ss clock(std::chrono::floor<seconds>(sinceMidnight));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  std::string shown = text;
  if (const auto nanos = (sinceMidnight % seconds(1)).count(); nanos != 0) {
    std::snprintf(text, sizeof text, ".%09lld", static_cast<long long>(nanos));
    std::string fraction = text;
    fraction.erase(fraction.find_last_not_of('0') + 1);
    shown += fraction;
  }
  const std::string offset = offsetText(time.offset);
  shown += ' ';
  shown += offset;
  shown += ' ';
  shown += time.zoneName.empty() ? offset : time.zoneName;
  return shown;
}

}  // namespace oci
