#include "cli/schedule.h"

#include "base/pause.h"
#include "cli/periodic_timer.h"

namespace oci {
namespace {

constexpr std::string_view kStartLine = "Starting script with %v minutes delay.";
constexpr std::string_view kSuccessLine = "Instance created successfully, exiting periodic task...";

}  // namespace

void runSchedule(int64_t minutes, const Attempt& attempt, const ScheduleContext& context) {
  if (minutes == 0) {
    attempt();
    return;
  }
  context.logger.printf(kStartLine, {minutes});
  PeriodicTimer timer(context.clock, context.sleeper, std::chrono::minutes(minutes));
  for (;;) {
    timer.waitForTick();
    if (attempt()) {
      context.logger.println({kSuccessLine});
      return;
    }
    pause(context.random, context.sleeper);
  }
}

}  // namespace oci
