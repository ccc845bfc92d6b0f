#include "base/logger.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/local_zone.h"

namespace oci {
namespace {

using testing::LocalZone;

TEST(Logger, PrefixesLocalDateAndTimeAndEndsEveryLine) {
  const LocalZone zone("UTC0");
  testing::FakeClock clock;  // 2025-01-31 09:42:05 UTC
  testing::CapturingSink sink;
  Logger logger(clock, sink);

  logger.printf("Error loading config: %v", {Error("open .env: no such file or directory")});
  logger.println({"Trying domain: ", "AD-1"});
  logger.println({"census\n"});
  logger.write("first\nsecond");
  logger.write("already ended\n");

  const std::vector<std::string> expected{
      "2025/01/31 09:42:05 Error loading config: open .env: no such file or directory\n",
      "2025/01/31 09:42:05 Trying domain:  AD-1\n",
      "2025/01/31 09:42:05 census\n\n",
      "2025/01/31 09:42:05 first\nsecond\n",
      "2025/01/31 09:42:05 already ended\n",
  };
  EXPECT_EQ(sink.writes, expected);  // one write per line: lines never interleave
}

TEST(Logger, UsesTheLocalZoneNotUtc) {
  const LocalZone zone("XST-10");  // ten hours east of UTC: the date rolls over
  testing::FakeClock clock;
  clock.advance(std::chrono::hours(5));  // 14:42:05 UTC
  testing::CapturingSink sink;
  Logger(clock, sink).write("x");
  EXPECT_EQ(sink.all(), "2025/02/01 00:42:05 x\n");
}

}  // namespace
}  // namespace oci
