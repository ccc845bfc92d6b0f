#include "base/grid.h"

#include <gtest/gtest.h>

#include <limits>

namespace oci {
namespace {

using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

const std::chrono::steady_clock::time_point kStart{seconds(1000)};

TEST(Grid, APointCountsFromTheMomentItIsReached) {
  const Grid grid{kStart, minutes(20)};
  struct Case {
    nanoseconds after;
    int64_t passed;
  };
  const Case cases[] = {
      {nanoseconds(0), 0}, {minutes(20) - nanoseconds(1), 0}, {minutes(20), 1}, {minutes(59), 2},
      {minutes(60), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grid.pointsPassed(kStart + c.after), c.passed) << c.after.count();
  }
}

TEST(Grid, TimeUntilAPointIsMeasuredFromTheStartNotFromNow) {
  const Grid grid{kStart, minutes(20)};
  EXPECT_EQ(grid.untilPoint(1, kStart), minutes(20));
  EXPECT_EQ(grid.untilPoint(2, kStart + minutes(25)), minutes(15));
  EXPECT_EQ(grid.untilPoint(4, kStart + minutes(25)), minutes(55));
}

// A period of centuries: the second point lies beyond the 64-bit range of nanoseconds, and is
// as far away as a duration can say rather than wrapped into the past. (The start is near the
// clock's zero so that the first point itself still fits.)
TEST(Grid, APointBeyondTheRangeSaturates) {
  const std::chrono::steady_clock::time_point start{seconds(1)};
  const Grid grid{start, minutes(153722867)};
  const auto now = start + minutes(153722867) + seconds(5);
  EXPECT_EQ(grid.pointsPassed(now), 1);
  EXPECT_EQ(grid.untilPoint(2, now),
            nanoseconds(std::numeric_limits<int64_t>::max()) - (now - start));
  EXPECT_GT(grid.untilPoint(2, now), nanoseconds(0));
}

}  // namespace
}  // namespace oci
