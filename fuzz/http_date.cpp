// An answer's Date header value, in any of the forms parseHttpDate reads. A date read is shown
// without fault, and its second, written as the Date of a request, reads back as that second.
#include "http/http_date.h"

#include <chrono>
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  using namespace std::chrono;
  const auto date = parseHttpDate(fuzz::asText(data, size));
  if (!date) return 0;
  fuzz::check(abs(date->offset) < hours(24), "a zone's offset is under a day");
  fuzz::check(!displayTimestamp(*date).empty(), "a date is shown");
  const auto second = floor<seconds>(date->instant);
  const year y = year_month_day(floor<days>(second)).year();
  if (y < year(1) || y > year(9999)) return 0;  // beyond what a Date header can write
  const auto again = parseHttpDate(imfFixdate(second));
  fuzz::check(again && again->instant == second && again->zoneName == "GMT",
              "a Date written reads back");
  return 0;
}
