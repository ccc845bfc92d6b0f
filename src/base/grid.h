// The fixed grid start + k × period, k = 1, 2, 3, …, on which the periodic timer ticks and the
// heartbeat's points lie. Offsets from the start rather than time points, so that a point beyond
// the 64-bit range (a period of centuries) saturates instead of wrapping.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace oci {

struct Grid {
  std::chrono::steady_clock::time_point start;
  std::chrono::nanoseconds period;  // REQUIRES: > 0

  // How many points lie at or before `now`.
  int64_t pointsPassed(std::chrono::steady_clock::time_point now) const {
    return (now - start) / period;
  }

  // How long from `now` until point `k` (k > pointsPassed(now)); a point beyond the 64-bit range
  // is as far away as a duration can say, and never comes.
  std::chrono::nanoseconds untilPoint(int64_t k, std::chrono::steady_clock::time_point now) const {
    int64_t offset;
    if (__builtin_mul_overflow(k, period.count(), &offset)) {
      offset = std::numeric_limits<int64_t>::max();
    }
    return std::chrono::nanoseconds(offset) - (now - start);
  }
};

}  // namespace oci
