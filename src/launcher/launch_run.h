// The launcher's run as one unit: the attempts (attempt.h) and the heartbeat (heartbeat.h) that
// remembers across them, which belong together because an attempt's failure notice may carry the
// heartbeat's facts. The schedule (cli/schedule.h) calls attempt() at each tick and, after each
// attempt of the periodic mode that created nothing, afterFailedAttempt() and then ticksToSkip()
// before the pause.
#pragma once

#include "launcher/allowance_notice.h"
#include "launcher/attempt.h"
#include "launcher/heartbeat.h"
#include "launcher/throttle_backoff.h"
#include "oci/services.h"

namespace oci {

class LaunchRun {
 public:
  // The run starts now, on the services' clock. `services` must outlive the run.
  explicit LaunchRun(Services& services);

  // One whole attempt (runAttempt, attempt.h), its failure notice carrying the heartbeat when
  // one is due, recorded in the heartbeat and in the Always Free guard's notice
  // (allowance_notice.h); true exactly when it created an instance.
  bool attempt();

  // The heartbeat, when one is due (Heartbeat::sendIfDue).
  void afterFailedAttempt();

  // How many of the coming ticks to skip after that attempt (ThrottleBackoff).
  int64_t ticksToSkip(const UpcomingTicks& ticks);

  // How the latest attempt ended; kOtherError before the first.
  const AttemptEnd& lastEnd() const { return lastEnd_; }

 private:
  Services& services_;
  Heartbeat heartbeat_;
  ThrottleBackoff backoff_;
  AllowanceNotice allowanceNotice_;
  AttemptEnd lastEnd_;
};

}  // namespace oci
