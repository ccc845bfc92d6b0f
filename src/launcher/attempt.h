// One complete launch attempt, from nothing: prepared (prepare_attempt.h: settings, credentials,
// both clients), then the list of availability domains when the settings name none, the census,
// then one launch request per domain in order until one creates an instance, one fails for a
// reason other than exhausted capacity, or the domains run out. Every failure writes one log line
// and ends the attempt with false; nothing is retried here except by moving to the next domain
// when the service answered the launch with an error whose message contains
// "Out of host capacity" (case and all). Every failed launch request is followed by a pause of
// 0 to 29 s.
#pragma once

#include "base/clock.h"
#include "base/logger.h"
#include "launcher/cloud_operations.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kOutOfCapacity = "Out of host capacity";

// The whole attempt; true exactly when it created an instance.
bool runAttempt(Services& services);

// The attempt once prepared: what it does with `settings` through `cloud`.
bool run(Config settings, CloudOperations& cloud, Random& random, Sleeper& sleeper, Logger& logger);

}  // namespace oci
