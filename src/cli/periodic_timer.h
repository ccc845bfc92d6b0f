// Ticks on a fixed grid (base/grid.h): start + k × period, k = 1, 2, 3, …, where start is the
// moment the timer is made. At most one tick that has fallen due is held for the taker; a tick that
// falls due while one is held is dropped. The grid never shifts, however late ticks are taken.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/clock.h"
#include "base/grid.h"

namespace oci {

class PeriodicTimer {
 public:
  // REQUIRES: period > 0. `clock` and `sleeper` must outlive the timer.
  PeriodicTimer(const Clock& clock, Sleeper& sleeper, std::chrono::nanoseconds period);

  // Returns at once when a tick is held (one fell due since the last one taken); otherwise
  // sleeps until the next grid point. Either way that tick is taken.
  void waitForTick();

 private:
  const Clock& clock_;
  Sleeper& sleeper_;
  const Grid grid_;
  int64_t next_ = 1;  // index k of the earliest grid point not yet taken or dropped
};

}  // namespace oci
