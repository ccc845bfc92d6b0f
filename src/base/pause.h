// The pause that follows every failed launch request and every failed attempt of the periodic
// mode: a whole number of seconds, uniformly 0 to 29, so that many users retrying on the same
// period do not hit the service in lock step.
#pragma once

#include <chrono>

#include "base/clock.h"

namespace oci {

inline constexpr int kPauseChoices = 30;  // 0 … 29 seconds

// Draws the pause from `random` and sleeps it; returns what was slept.
std::chrono::seconds pause(Random& random, Sleeper& sleeper);

}  // namespace oci
