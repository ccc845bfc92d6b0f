/*
 * Works out from the clock, at each call, which grid point is due, so late wake-ups do not add up.
 * The calls share next_, which waitForTick and skip set.
 */
#include "cli/periodic_timer.h"

#include <algorithm>

namespace oci {

PeriodicTimer::PeriodicTimer(const Clock& clock, Sleeper& sleeper, std::chrono::nanoseconds period)
    : clock_(clock), sleeper_(sleeper), grid_{clock.steadyNow(), period} {}

void PeriodicTimer::waitForTick() {
  for (;;) {
    const auto now = clock_.steadyNow();
    const int64_t due = grid_.pointsPassed(now);
    if (due >= next_) {
      next_ = due + 1;  // the held tick is taken; the others of the stretch were dropped
      return;
    }
    sleeper_.sleepFor(grid_.untilPoint(next_, now));
  }
}

// With a 5-minute period, tick 1 taken and 11 minutes gone, tick 2 is held; n = 1 gives 3, the
// tick at 15 minutes.
int64_t PeriodicTimer::tickAfterSkipping(int64_t n,
                                         std::chrono::steady_clock::time_point now) const {
  const int64_t due = grid_.pointsPassed(now);
  return (due >= next_ ? due : next_) + n;
}

void PeriodicTimer::skip(int64_t n) {
  next_ = tickAfterSkipping(n, clock_.steadyNow());
}

std::chrono::nanoseconds PeriodicTimer::untilTickAfterSkipping(int64_t n) const {
  const auto now = clock_.steadyNow();
  return std::max(std::chrono::nanoseconds(0), grid_.untilPoint(tickAfterSkipping(n, now), now));
}

}  // namespace oci
