/*
 * Runs attempts through callbacks, so the loop holds only the timing, and runLauncher ties it to a
 * LaunchRun. In the periodic mode control goes from tick to attempt and, after a failure, through
 * the hook, the skip and the pause back to the next tick.
 */
#include "cli/schedule.h"

#include <algorithm>

#include "base/pause.h"
#include "cli/periodic_timer.h"
#include "launcher/launch_run.h"

namespace oci {
namespace {

constexpr std::string_view kStartLine = "Starting script with %v minutes delay.";
constexpr std::string_view kSuccessLine = "Instance created successfully, exiting periodic task...";

}  // namespace

void runSchedule(int64_t minutes, const Attempt& attempt, const Services& services,
                 const AfterFailedAttempt& afterFailure, const TicksToSkip& ticksToSkip) {
  if (minutes == 0) {
    attempt();
    return;
  }
  services.logger.printf(kStartLine, {minutes});
  const std::chrono::minutes period(minutes);
  PeriodicTimer timer(services.clock, services.sleeper, period);
  const UpcomingTicks upcoming{period, [&](int64_t skipped) {
                                 const auto now = services.clock.wallNow();
                                 // A tick centuries away says the latest time there is.
                                 const auto room =
                                     std::chrono::system_clock::time_point::max() - now;
                                 // The wait is cut to the room left before it is added, because
                                 // adding first could overflow the time point.
                                 return now + std::min<std::chrono::nanoseconds>(
                                                  timer.untilTickAfterSkipping(skipped), room);
                               }};
  for (;;) {
    timer.waitForTick();
    if (attempt()) {
      services.logger.println({kSuccessLine});
      return;
    }
    if (afterFailure) afterFailure();
    // A skip of 0 keeps a held tick, so the next attempt still follows right after the pause.
    if (ticksToSkip) timer.skip(ticksToSkip(upcoming));
    pause(services.random, services.sleeper);
  }
}

int exitStatus(int64_t minutes, const AttemptEnd& last) {
  const bool terminated = last.kind == AttemptEnd::Kind::kTerminatedAfterLaunch;
  return minutes == 0 && terminated ? kTerminatedExitStatus : 0;
}

int runLauncher(int64_t minutes, Services& services) {
  // One run serves all attempts: the hooks and lastEnd() read what the attempts left in it, and it
  // outlives the lambdas that refer to it.
  LaunchRun run(services);
  runSchedule(
      minutes, [&run] { return run.attempt(); }, services, [&run] { run.afterFailedAttempt(); },
      [&run](const UpcomingTicks& ticks) { return run.ticksToSkip(ticks); });
  return exitStatus(minutes, run.lastEnd());
}

}  // namespace oci
