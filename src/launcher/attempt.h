// One complete launch attempt, from nothing: prepared (prepare_attempt.h: settings, credentials,
// both clients), then the list of availability domains when the settings name none, the census,
// then one launch request per domain in order until one creates an instance, one fails for a
// reason other than exhausted capacity, or the domains run out. Every failure writes one log line
// and ends the attempt with false; nothing is retried here except by moving to the next domain
// when the service answered the launch with an error whose message contains
// "Out of host capacity" (case and all). Every failed launch request is followed by a pause of
// 0 to 29 s. With CheckCapacityFirst, each domain's capacity report is asked first, and a domain
// it reports OUT_OF_HOST_CAPACITY or HARDWARE_NOT_SUPPORTED is passed over as a full one, after
// the same pause and with a line of its own; any other report, or a failed one, launches as
// without the setting.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/logger.h"
#include "launcher/cloud_operations.h"
#include "launcher/outcome_reporter.h"
#include "launcher/prepare_attempt.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kOutOfCapacity = "Out of host capacity";

// The cloud calls of an attempt, as its end names the one that failed.
enum class CloudCall { kListAvailabilityDomains, kListInstances, kLaunchInstance };

// The cloud call that ended an attempt with another error, and what the service answered.
struct FailedCall {
  CloudCall call = CloudCall::kLaunchInstance;
  // The status line of the service's answer ("429 Too Many Requests"); absent when no answer
  // came (connection, TLS, time-out, the circuit breaker open, a request never sent).
  std::optional<std::string> httpStatus;
  // The service's error code ("TooManyRequests") when it answered with a status from 400 to
  // 599 and sent one; "" otherwise.
  std::string errorCode;

  bool operator==(const FailedCall&) const = default;
};

// How an attempt ended, as far as anyone after it cares (the schedule, the heartbeat). The log
// lines say the rest.
struct AttemptEnd {
  enum class Kind {
    kCreated,         // an instance was created
    kAllDomainsFull,  // every availability domain was out of host capacity (or none was found,
                      // or its capacity report passed it over)
    kCensusLimit,     // the census found the allowed number of instances; nothing was launched
    kOtherError,      // settings, key, clients, discovery, census request, another launch error
    // OCI_ALWAYS_FREE_ONLY: the launch would pass the Always Free allowance (free_allowance.h);
    // nothing was launched
    kAllowanceWithheld,
    // OCI_WAIT_FOR_RUNNING: the launch was accepted, then OCI terminated the instance
    // (follow_launch.h); the attempt failed
    kTerminatedAfterLaunch,
  };
  Kind kind = Kind::kOtherError;
  // kOtherError only: the cloud call that failed (the listing of domains or of instances, or the
  // launch request that was not refused for capacity); absent when the attempt failed before
  // its first one, while it was prepared (settings, key, clients).
  std::optional<FailedCall> failedCall;
  // kAllowanceWithheld only: the guard's line, which says why.
  std::string withheldBecause = {};
  // kCreated only: the instance was followed until it ran (OCI_WAIT_FOR_RUNNING).
  bool instanceRunning = false;

  bool created() const { return kind == Kind::kCreated; }
  bool operator==(const AttemptEnd&) const = default;
};

// A whole attempt as the periodic mode sees it.
struct AttemptReport {
  AttemptEnd end;
  // The attempt's settings whenever they loaded, also when a later step failed.
  std::optional<Config> settings;
};

// The whole attempt, its outcomes told by a NotifyingReporter (outcome_reporter.h) with
// `postscript`.
AttemptReport runAttempt(Services& services, const FailureNoticePostscript& postscript = {});

// The attempt once prepared: what it does with `settings` through `cloud`, its two notified
// outcomes told through `reporter`. With WaitForRunning, a created instance is then followed
// (followLaunch, follow_launch.h, timed on `clock`) and its notice handed to reporter.notify.
AttemptEnd run(Config settings, CloudOperations& cloud, OutcomeReporter& reporter,
               const Clock& clock, Random& random, Sleeper& sleeper, Logger& logger);

}  // namespace oci
