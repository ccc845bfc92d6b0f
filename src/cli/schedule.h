// The two modes of the program. With 0 minutes: one attempt, whatever it returns. Otherwise the
// start line, then attempts at the ticks of a PeriodicTimer with that period (the first one full
// period after the start line), a pause of 0 to 29 s after each attempt that fails, until one
// succeeds; then the success line. The periodic mode has no other end.
#pragma once

#include <cstdint>
#include <functional>

#include "launcher/attempt.h"
#include "launcher/throttle_backoff.h"
#include "oci/services.h"

namespace oci {

// One launch attempt; true exactly when it created an instance.
using Attempt = std::function<bool()>;
// What the periodic mode does after each attempt that created no instance, before the pause
// (the heartbeat's turn, launcher/launch_run.h).
using AfterFailedAttempt = std::function<void()>;
// Then, still before the pause: how many of the coming ticks to skip (0: the next one as always).
using TicksToSkip = std::function<int64_t(const UpcomingTicks&)>;

// REQUIRES: 0 <= minutes <= kMaxMinutes (command_line.h).
// Uses the services' clock, sleeper, random source and logger. `afterFailure` and `ticksToSkip`,
// when given, run in the periodic mode only: never after the single attempt, never after a
// success. Skipped ticks stay on the grid: the next attempt comes at a later tick of it.
void runSchedule(int64_t minutes, const Attempt& attempt, const Services& services,
                 const AfterFailedAttempt& afterFailure = {}, const TicksToSkip& ticksToSkip = {});

// The program's exit status after its run: kTerminatedExitStatus when the single attempt
// (0 minutes) saw OCI terminate the instance it launched (OCI_WAIT_FOR_RUNNING), else 0.
inline constexpr int kTerminatedExitStatus = 1;
int exitStatus(int64_t minutes, const AttemptEnd& last);

// The program's run: runSchedule with the attempts, the heartbeat and the back-off of one LaunchRun
// (launcher/launch_run.h), made when the run starts; its exitStatus.
int runLauncher(int64_t minutes, Services& services);

}  // namespace oci
