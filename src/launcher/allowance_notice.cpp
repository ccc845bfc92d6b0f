#include "launcher/allowance_notice.h"

#include "base/format.h"
#include "notify/channels.h"

namespace oci {
namespace {

// Whether the attempt got as far as a launch request, past the guard.
bool reachedLaunch(const AttemptEnd& end) {
  using Kind = AttemptEnd::Kind;
  if (end.kind == Kind::kCreated || end.kind == Kind::kAllDomainsFull) return true;
  return end.kind == Kind::kOtherError && end.failedCall &&
         end.failedCall->call == CloudCall::kLaunchInstance;
}

}  // namespace

Message withheldMessage(const Config& cfg, std::string_view line) {
  const std::string ocpus = formatOneDecimal(cfg.OCPUS);
  const std::string memory = formatOneDecimal(cfg.MemoryInGbs);
  return {std::string(kWithheldTitle),
          format(kWithheldBodyFormat, {line, cfg.Region, cfg.Shape, ocpus, memory}), kWithheldTags,
          cfg.NTFYPriority};
}

void AllowanceNotice::record(const AttemptReport& report, HttpTransport& transport,
                             Sleeper& sleeper, Logger& logger) {
  const AttemptEnd& end = report.end;
  if (reachedLaunch(end)) {
    told_.clear();
    return;
  }
  if (end.kind != AttemptEnd::Kind::kAllowanceWithheld || end.withheldBecause == told_) return;
  told_ = end.withheldBecause;
  if (!report.settings) return;
  const Notifiers notifiers = notifiersFor(*report.settings, transport, clock_, sleeper, logger);
  postToEach(notifiers, withheldMessage(*report.settings, told_), logger);
}

}  // namespace oci
