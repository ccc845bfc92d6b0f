#include "http/http_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/local_zone.h"

namespace oci {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

system_clock::time_point at(int64_t unixSeconds, milliseconds extra = milliseconds(0)) {
  return system_clock::time_point(seconds(unixSeconds) + extra);
}

TEST(ImfFixdate, WritesUtcWithTwoDigitDayAndNoFraction) {
  struct Case {
    system_clock::time_point time;
    std::string_view text;
  };
  const Case cases[] = {
      {at(1715677500), "Tue, 14 May 2024 09:05:00 GMT"},
      {at(1714813500), "Sat, 04 May 2024 09:05:00 GMT"},
      {at(1738316525, milliseconds(999)), "Fri, 31 Jan 2025 09:42:05 GMT"},
      {at(951782400), "Tue, 29 Feb 2000 00:00:00 GMT"},
      {at(0), "Thu, 01 Jan 1970 00:00:00 GMT"},
      {at(-1), "Wed, 31 Dec 1969 23:59:59 GMT"},
  };
  for (const auto& c : cases) EXPECT_EQ(imfFixdate(c.time), c.text);
}

// Each accepted form, with the instant it names (as UTC) and how an error text shows it.
TEST(ParseHttpDate, ReadsEveryFormAndKeepsItsZoneForDisplay) {
  struct Case {
    std::string_view header, utc, shown;
  };
  const Case cases[] = {
      // RFC 3339
      {"2024-05-14T09:05:00Z", "Tue, 14 May 2024 09:05:00 GMT", "2024-05-14 09:05:00 +0000 UTC"},
      {"2024-05-14T09:05:00.250Z", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00.25 +0000 UTC"},
      {"2024-05-14T09:05:00.000000001Z", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00.000000001 +0000 UTC"},
      {"2024-05-14T09:05:00.1234567891Z", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00.123456789 +0000 UTC"},
      {"2024-05-14T09:05:00.000Z", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 UTC"},
      {"2024-05-14T11:05:00+02:00", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 11:05:00 +0200 +0200"},
      {"2024-05-14T01:35:00.5-07:30", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 01:35:00.5 -0730 -0730"},
      {"2024-05-14T09:05:00+00:00", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 +0000"},
      {"2024-05-15T00:30:00+01:00", "Tue, 14 May 2024 23:30:00 GMT",
       "2024-05-15 00:30:00 +0100 +0100"},
      // the last and the first whole years a system_clock time point holds
      {"2261-12-31T23:59:59.999999999+23:59", "Tue, 31 Dec 2261 00:00:59 GMT",
       "2261-12-31 23:59:59.999999999 +2359 +2359"},
      {"1678-01-01T00:00:00-23:59", "Sat, 01 Jan 1678 23:59:00 GMT",
       "1678-01-01 00:00:00 -2359 -2359"},
      // RFC 1123, two-digit and one-digit day
      {"Tue, 14 May 2024 09:05:00 GMT", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 GMT"},
      {"Sat, 4 May 2024 09:05:00 GMT", "Sat, 04 May 2024 09:05:00 GMT",
       "2024-05-04 09:05:00 +0000 GMT"},
      {"Sat, 04 May 2024 09:05:00 UTC", "Sat, 04 May 2024 09:05:00 GMT",
       "2024-05-04 09:05:00 +0000 UTC"},
      {"tue, 14 MAY 2024 09:05:00 GMT", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 GMT"},
      {"Mon, 14 May 2024 09:05:00 GMT", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 GMT"},  // a wrong weekday is not checked
      {"  Tue, 14 May 2024 09:05:00 GMT\t", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 GMT"},
      // RFC 850
      {"Tuesday, 14-May-24 09:05:00 GMT", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 GMT"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT",
       "1994-11-06 08:49:37 +0000 GMT"},
      {"Wednesday, 01-Jan-69 00:00:00 GMT", "Wed, 01 Jan 1969 00:00:00 GMT",
       "1969-01-01 00:00:00 +0000 GMT"},
      {"Monday, 31-Dec-68 23:59:59 GMT", "Mon, 31 Dec 2068 23:59:59 GMT",
       "2068-12-31 23:59:59 +0000 GMT"},
      // asctime
      {"Sat May  4 09:05:00 2024", "Sat, 04 May 2024 09:05:00 GMT",
       "2024-05-04 09:05:00 +0000 UTC"},
      {"Sat May 4 09:05:00 2024", "Sat, 04 May 2024 09:05:00 GMT", "2024-05-04 09:05:00 +0000 UTC"},
      {"Tue May 14 09:05:00 2024", "Tue, 14 May 2024 09:05:00 GMT",
       "2024-05-14 09:05:00 +0000 UTC"},
      // the first and the last year the system clock holds whole, at their far ends
      {"1678-01-01T00:00:00+23:59", "Fri, 31 Dec 1677 00:01:00 GMT",
       "1678-01-01 00:00:00 +2359 +2359"},
      {"2261-12-31T23:59:59.999999999-23:59", "Wed, 01 Jan 2262 23:58:59 GMT",
       "2261-12-31 23:59:59.999999999 -2359 -2359"},
  };
  for (const auto& c : cases) {
    const auto time = parseHttpDate(c.header);
    ASSERT_TRUE(time.has_value()) << c.header;
    EXPECT_EQ(imfFixdate(time->instant), c.utc) << c.header;
    EXPECT_EQ(displayTimestamp(*time), c.shown) << c.header;
  }
}

TEST(ParseHttpDate, RefusesOtherFormsAndImpossibleTimes) {
  for (const std::string_view header : {
           "",
           "yesterday",
           "1715677500",
           "2024-05-14 09:05:00Z",           // blank instead of "T"
           "2024-05-14T09:05:00",            // no zone
           "2024-05-14T09:05:00.Z",          // "." without digits
           "2024-05-14T09:05:00+0200",       // offset without ":"
           "2024-05-14T09:05:00+24:00",      // offset out of range
           "2024-5-14T09:05:00Z",            // one-digit month
           "2024-02-30T09:05:00Z",           // no such day
           "2024-05-14T24:00:00Z",           // hour out of range
           "2024-05-14T09:60:00Z",           // minute out of range
           "2016-12-31T23:59:60Z",           // leap second
           "Tue, 14 May 2024 09:05:00 CET",  // offset unknown
           "Tue, 14 May 2024 09:05:00 +0200",
           "Tue, 14 May 2024 09:05:00 gmt",
           "Tue, 14 May 2024 09:05:00",
           "Tue, 14 May 24 09:05:00 GMT",
           "Tue 14 May 2024 09:05:00 GMT",
           "Tus, 14 May 2024 09:05:00 GMT",
           "Tue, 14 Mai 2024 09:05:00 GMT",
           "Tue, 14 May 2024 9:05:00 GMT",
           "Tue, 14 May 2024 09:05:00 GMT x",
           "Tuesday, 4-May-24 09:05:00 GMT",
           "Tue, 14-May-24 09:05:00 GMT",
           "Tuesday, 14-May-2024 09:05:00 GMT",
           "Sat May  4 09:05:00 24",
           "Sat May  4 09:05:00 2024 GMT",
           "Fri Feb 29 09:05:00 2023",
           // instants a system_clock time point cannot hold
           "9999-12-31T23:59:59.999999999-23:59",
           "0000-01-01T00:00:00+23:59",
           "2262-04-11T23:47:17Z",
           "1677-09-21T00:12:43Z",
           "Fri, 31 Dec 9999 23:59:59 GMT",
           "9999-12-31T23:59:59.123456789123-23:59",
           "Sat, 01 Jan 2300 00:00:00 GMT",
           "Mon Jan  1 00:00:00 0001",
       }) {
    EXPECT_EQ(parseHttpDate(header), std::nullopt) << header;
  }
}

TEST(LocalZonedTime, ShowsTheLocalWallTimeWithTheZonesAbbreviation) {
  struct Case {
    const char* tz;
    system_clock::time_point time;
    std::string_view shown;
  };
  const Case cases[] = {
      {"UTC0", at(1738316525), "2025-01-31 09:42:05 +0000 UTC"},
      {"XST-3", at(1738316525, milliseconds(120)), "2025-01-31 12:42:05.12 +0300 XST"},
      {"YST+4:30", at(1738316525), "2025-01-31 05:12:05 -0430 YST"},
      {"<+0530>-5:30", at(1738316525), "2025-01-31 15:12:05 +0530 +0530"},
      // Summer time: the offset and name in force at that moment, not now.
      {"CET-1CEST,M3.5.0,M10.5.0/3", at(1715677500), "2024-05-14 11:05:00 +0200 CEST"},
  };
  for (const auto& c : cases) {
    const testing::LocalZone zone(c.tz);
    EXPECT_EQ(displayTimestamp(localZonedTime(c.time)), c.shown) << c.tz;
  }
}

}  // namespace
}  // namespace oci
