// The two modes of the program. With 0 minutes: one attempt, whatever it returns. Otherwise the
// start line, then attempts at the ticks of a PeriodicTimer with that period (the first one full
// period after the start line), a pause of 0 to 29 s after each attempt that fails, until one
// succeeds; then the success line. The periodic mode has no other end.
#pragma once

#include <cstdint>
#include <functional>

#include "oci/services.h"

namespace oci {

// One launch attempt; true exactly when it created an instance.
using Attempt = std::function<bool()>;
// What the periodic mode does after each attempt that created no instance, before the pause
// (the heartbeat's turn, launcher/launch_run.h).
using AfterFailedAttempt = std::function<void()>;

// REQUIRES: 0 <= minutes <= kMaxMinutes (command_line.h).
// Uses the services' clock, sleeper, random source and logger. `afterFailure`, when given, runs
// in the periodic mode only: never after the single attempt, never after a success.
void runSchedule(int64_t minutes, const Attempt& attempt, const Services& services,
                 const AfterFailedAttempt& afterFailure = {});

// The program's run: runSchedule with the attempts and the heartbeat of one LaunchRun
// (launcher/launch_run.h), made when the run starts.
void runLauncher(int64_t minutes, Services& services);

}  // namespace oci
