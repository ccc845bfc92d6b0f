#include "cli/periodic_timer.h"

#include <limits>

namespace oci {

PeriodicTimer::PeriodicTimer(const Clock& clock, Sleeper& sleeper, std::chrono::nanoseconds period)
    : clock_(clock), sleeper_(sleeper), start_(clock.steadyNow()), period_(period) {}

void PeriodicTimer::waitForTick() {
  for (;;) {
    const int64_t elapsed = (clock_.steadyNow() - start_).count();
    const int64_t due = elapsed / period_.count();  // grid points passed so far
    if (due >= next_) {
      next_ = due + 1;  // the held tick is taken; the others of the stretch were dropped
      return;
    }
    // A grid point beyond the 64-bit range (a period of centuries) is waited for in the
    // largest steps there are; it never comes.
    int64_t target;
    if (__builtin_mul_overflow(next_, period_.count(), &target)) {
      target = std::numeric_limits<int64_t>::max();
    }
    sleeper_.sleepFor(std::chrono::nanoseconds(target - elapsed));
  }
}

}  // namespace oci
