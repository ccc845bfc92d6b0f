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

  // Drops the next `n` ticks the taker would get (a held one first), so that waitForTick gives
  // the one after them. REQUIRES: n >= 0.
  void skip(int64_t n);

  // How long from now until the tick waitForTick would give after skip(n); zero for a held one.
  std::chrono::nanoseconds untilTickAfterSkipping(int64_t n) const;

 private:
  // The grid index of the tick waitForTick would give after skip(n), taken at `now`: a held tick
  // stands for the latest point passed.
  int64_t tickAfterSkipping(int64_t n, std::chrono::steady_clock::time_point now) const;

  const Clock& clock_;
  Sleeper& sleeper_;
  const Grid grid_;
  int64_t next_ = 1;  // index k of the earliest grid point not yet taken or dropped
};

}  // namespace oci
