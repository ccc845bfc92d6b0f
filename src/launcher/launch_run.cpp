/*
 * Runs one attempt and passes its report to the heartbeat, the backoff and the allowance notice,
 * whose state lasts across attempts and drives the later heartbeat and skip calls.
 */
#include "launcher/launch_run.h"

#include "launcher/attempt.h"

namespace oci {

LaunchRun::LaunchRun(Services& services)
    : services_(services), heartbeat_(services.clock), allowanceNotice_(services.clock) {}

bool LaunchRun::attempt() {
  // The callback is for use during runAttempt, so any folding happens before heartbeat_ records
  // this report.
  const AttemptReport report = runAttempt(services_, [this](const Config& settings) {
    return heartbeat_.foldIntoFailureNotice(settings);
  });
  heartbeat_.record(report);
  backoff_.record(report);
  allowanceNotice_.record(report, services_.transport, services_.sleeper, services_.logger);
  lastEnd_ = report.end;
  return report.end.created();
}

void LaunchRun::afterFailedAttempt() {
  heartbeat_.sendIfDue(services_.transport, services_.sleeper, services_.logger);
}

int64_t LaunchRun::ticksToSkip(const UpcomingTicks& ticks) {
  return backoff_.afterFailedAttempt(ticks, services_.clock, services_.sleeper, services_.transport,
                                     services_.logger);
}

}  // namespace oci
