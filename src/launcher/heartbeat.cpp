/*
 * Counts attempts and turns passed grid points into a sign of life. An attempt that posts a
 * failure notice first goes through foldIntoFailureNotice, which leaves a mark in notice_; record
 * then stores the attempt, and sendIfDue consumes the mark or posts a message of its own. Both
 * routes take points through takeDuePoints, so a point reported in a notice is not reported again.
 */
#include "launcher/heartbeat.h"

#include <utility>

#include "base/format.h"
#include "base/grid.h"
#include "notify/channels.h"

namespace oci {
namespace {

// The launch case leaves the switch for the final return, which gives every path a value without a
// default label.
std::string_view callName(CloudCall call) {
  switch (call) {
    case CloudCall::kListAvailabilityDomains:
      return kCallListingDomains;
    case CloudCall::kListInstances:
      return kCallListingInstances;
    case CloudCall::kLaunchInstance:
      break;
  }
  return kCallLaunching;
}

// The order of the tests matters: httpStatus is dereferenced only once the first return has ruled
// out an empty one.
std::string describeFailedCall(const FailedCall& failed) {
  const std::string_view call = callName(failed.call);
  if (!failed.httpStatus) return format(kEndedOtherErrorNoAnswer, {call});
  if (failed.errorCode.empty()) {
    return format(kEndedOtherErrorWithStatusOnly, {call, *failed.httpStatus});
  }
  return format(kEndedOtherErrorWithStatus, {call, *failed.httpStatus, failed.errorCode});
}

}  // namespace

std::string describeEnd(const AttemptEnd& end) {
  switch (end.kind) {
    case AttemptEnd::Kind::kCreated:
      return std::string(end.instanceRunning ? kEndedCreatedRunning : kEndedCreated);
    case AttemptEnd::Kind::kTerminatedAfterLaunch:
      return std::string(kEndedTerminatedAfterLaunch);
    case AttemptEnd::Kind::kAllDomainsFull:
      return std::string(kEndedAllDomainsFull);
    case AttemptEnd::Kind::kCensusLimit:
      return std::string(kEndedCensusLimit);
    case AttemptEnd::Kind::kAllowanceWithheld:
      return std::string(kEndedAllowanceWithheld);
    case AttemptEnd::Kind::kOtherError:
      break;
  }
  // A failed call means the attempt got as far as the service; without one it ended during
  // preparation.
  if (end.failedCall) return describeFailedCall(*end.failedCall);
  return std::string(kEndedOtherError);
}

std::string heartbeatFacts(int64_t attempts, std::chrono::system_clock::time_point since,
                           const AttemptEnd& last) {
  return format(kHeartbeatFactsFormat, {attempts, localTimestamp(since), describeEnd(last)});
}

Message heartbeatMessage(const Config& cfg, int64_t attempts,
                         std::chrono::system_clock::time_point since, const AttemptEnd& last) {
  const std::string ocpus = formatOneDecimal(cfg.OCPUS);
  const std::string memory = formatOneDecimal(cfg.MemoryInGbs);
  return {std::string(kHeartbeatTitle),
          format(kHeartbeatBodyFormat,
                 {heartbeatFacts(attempts, since, last), cfg.Region, cfg.Shape, ocpus, memory}),
          kHeartbeatTags, kHeartbeatPriority};
}

// The wall time is only for display; the grid uses steady time, so setting the system clock does
// not shift the points.
Heartbeat::Heartbeat(const Clock& clock)
    : clock_(clock), startWall_(clock.wallNow()), startSteady_(clock.steadyNow()) {}

// A true result uses the points up, so ask only when ready to act on it. With a period of 1 hour,
// a call at 2:30 stores 2 and returns true; one at 2:59 finds 2 again and returns false.
bool Heartbeat::takeDuePoints(const Config& settings) {
  if (settings.NTFYHeartbeatHours <= 0) return false;
  const Grid grid{startSteady_, std::chrono::hours(settings.NTFYHeartbeatHours)};
  const int64_t points = grid.pointsPassed(clock_.steadyNow());
  if (points <= pointsPassed_) return false;
  pointsPassed_ = points;
  return true;
}

std::string Heartbeat::foldIntoFailureNotice(const Config& settings) {
  if (!takeDuePoints(settings)) {
    notice_ = FailureNotice::kWithoutHeartbeat;
    return {};
  }
  notice_ = FailureNotice::kWithHeartbeat;
  // The attempt is recorded only once it has ended, after its notice: count it here.
  return heartbeatFacts(attempts_ + 1, startWall_,
                        AttemptEnd{AttemptEnd::Kind::kAllDomainsFull, std::nullopt});
}

void Heartbeat::record(const AttemptReport& report) {
  ++attempts_;
  lastEnd_ = report.end;
  // An attempt without settings leaves the earlier ones in place, so the period and the channels
  // stay known.
  if (report.settings) settings_ = report.settings;
}

void Heartbeat::sendIfDue(HttpTransport& transport, Sleeper& sleeper, Logger& logger) {
  // Cleared before any return, so the mark affects this attempt alone.
  const FailureNotice notice = std::exchange(notice_, FailureNotice::kNone);
  if (notice == FailureNotice::kWithHeartbeat) {
    logger.printf(kHeartbeatFoldedLine, {attempts_, localTimestamp(startWall_)});
  }
  // Returns before takeDuePoints, which leaves a point that passed after a plain notice for the
  // next attempt.
  if (notice != FailureNotice::kNone) return;
  if (!settings_ || !takeDuePoints(*settings_)) return;
  const Notifiers notifiers = notifiersFor(*settings_, transport, clock_, sleeper, logger);
  if (notifiers.empty()) return;

  logger.printf(kHeartbeatLine, {attempts_, localTimestamp(startWall_)});
  postToEach(notifiers, heartbeatMessage(*settings_, attempts_, startWall_, lastEnd_), logger);
}

}  // namespace oci
