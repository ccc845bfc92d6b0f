#include "cli/schedule.h"

#include "base/pause.h"
#include "cli/periodic_timer.h"
#include "launcher/launch_run.h"

namespace oci {
namespace {

constexpr std::string_view kStartLine = "Starting script with %v minutes delay.";
constexpr std::string_view kSuccessLine = "Instance created successfully, exiting periodic task...";

}  // namespace

void runSchedule(int64_t minutes, const Attempt& attempt, const Services& services,
                 const AfterFailedAttempt& afterFailure) {
  if (minutes == 0) {
    attempt();
    return;
  }
  services.logger.printf(kStartLine, {minutes});
  PeriodicTimer timer(services.clock, services.sleeper, std::chrono::minutes(minutes));
  for (;;) {
    timer.waitForTick();
    if (attempt()) {
      services.logger.println({kSuccessLine});
      return;
    }
    if (afterFailure) afterFailure();
    pause(services.random, services.sleeper);
  }
}

void runLauncher(int64_t minutes, Services& services) {
  LaunchRun run(services);
  runSchedule(
      minutes, [&run] { return run.attempt(); }, services, [&run] { run.afterFailedAttempt(); });
}

}  // namespace oci
