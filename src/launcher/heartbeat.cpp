#include "launcher/heartbeat.h"

#include <utility>

#include "base/format.h"
#include "notify/ntfy.h"
#include "notify/outcome.h"

namespace oci {
namespace {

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
      return std::string(kEndedCreated);
    case AttemptEnd::Kind::kAllDomainsFull:
      return std::string(kEndedAllDomainsFull);
    case AttemptEnd::Kind::kCensusLimit:
      return std::string(kEndedCensusLimit);
    case AttemptEnd::Kind::kOtherError:
      break;
  }
  if (end.failedCall) return describeFailedCall(*end.failedCall);
  return std::string(kEndedOtherError);
}

std::string heartbeatFacts(int64_t attempts, std::chrono::system_clock::time_point since,
                           const AttemptEnd& last) {
  return format(kHeartbeatFactsFormat, {attempts, localTimestamp(since), describeEnd(last)});
}

std::string heartbeatMessage(const Config& cfg, int64_t attempts,
                             std::chrono::system_clock::time_point since, const AttemptEnd& last) {
  const std::string ocpus = formatOneDecimal(cfg.OCPUS);
  const std::string memory = formatOneDecimal(cfg.MemoryInGbs);
  return format(kHeartbeatFormat, {kHeartbeatTitle, heartbeatFacts(attempts, since, last),
                                   cfg.Region, cfg.Shape, ocpus, memory});
}

Heartbeat::Heartbeat(const Clock& clock)
    : clock_(clock), startWall_(clock.wallNow()), startSteady_(clock.steadyNow()) {}

bool Heartbeat::takeDuePoints(const Config& settings) {
  if (settings.NTFYHeartbeatHours <= 0) return false;
  const std::chrono::hours period(settings.NTFYHeartbeatHours);
  const int64_t points = (clock_.steadyNow() - startSteady_) / period;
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
  if (report.settings) settings_ = report.settings;
}

void Heartbeat::sendIfDue(HttpTransport& transport, Logger& logger) {
  const FailureNotice notice = std::exchange(notice_, FailureNotice::kNone);
  if (notice == FailureNotice::kWithHeartbeat) {
    logger.printf(kHeartbeatFoldedLine, {attempts_, localTimestamp(startWall_)});
  }
  if (notice != FailureNotice::kNone) return;
  if (!settings_ || !takeDuePoints(*settings_)) return;
  if (!settings_->NTFYEnabled || settings_->NTFYTopic.empty()) return;

  logger.printf(kHeartbeatLine, {attempts_, localTimestamp(startWall_)});
  const NtfyMessage message{heartbeatMessage(*settings_, attempts_, startWall_, lastEnd_),
                            kHeartbeatTags, kHeartbeatPriority};
  const Status sent = postNtfyMessage(*settings_, message, transport, clock_, logger);
  if (!sent) logger.printf(kNotificationFailedFormat, {sent.error()});
}

bool runAttempt(Services& services, Heartbeat& heartbeat) {
  const AttemptReport report = runAttempt(services, [&heartbeat](const Config& settings) {
    return heartbeat.foldIntoFailureNotice(settings);
  });
  heartbeat.record(report);
  return report.end.created();
}

}  // namespace oci
