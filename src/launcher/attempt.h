// One complete launch attempt, from nothing: settings, credentials, both clients, the list of
// availability domains, the census, then one launch request per domain in order until one
// creates an instance, one fails for a reason other than exhausted capacity, or the domains run
// out. Every failure writes one log line and ends the attempt with false; nothing is retried
// here except by moving to the next domain when the service answered the launch with an error
// whose text contains "Out of host capacity" (case and all). Every failed launch request is
// followed by a pause of 0 to 29 s.
#pragma once

#include "base/clock.h"
#include "base/logger.h"
#include "launcher/attempt_steps.h"

namespace oci {

inline constexpr std::string_view kOutOfCapacity = "Out of host capacity";

// True exactly when the attempt created an instance.
bool run(AttemptSteps& steps, Random& random, Sleeper& sleeper, Logger& logger);

}  // namespace oci
