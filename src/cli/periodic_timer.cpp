#include "cli/periodic_timer.h"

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

}  // namespace oci
