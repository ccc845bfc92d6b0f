// The Always Free guard's notification (OCI_ALWAYS_FREE_ONLY, free_allowance.h): one message
// when the guard starts withholding launches and one each time its reason changes (numbers, the
// instances named), never one per attempt. The periodic mode keeps trying while the guard
// withholds (a user may terminate an instance), each attempt logging the guard's line, and a
// message every few minutes saying the same would bury the one that matters.
//
// The state lives across attempts, in the launcher's run (launch_run.h), which records every
// attempt here. The guard's reason is forgotten when an attempt goes on to launch (created,
// every domain full, or a launch that failed otherwise), so that withholding again later is
// told again; an attempt that ended before the guard judged (settings, a failed listing, the
// census limit) changes nothing. The message goes whenever notifications are on (whatever
// NTFY_NOTIFY_FAILURES says: it is no failure of one attempt but a state that lasts until the
// user acts), at the settings' priority.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/logger.h"
#include "http/http.h"
#include "launcher/attempt.h"
#include "launcher/heartbeat.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

// The mark is U+26D4 (no entry).
inline constexpr std::string_view kWithheldTitle = "## \u26D4 OCI Launch Withheld (Always Free)";
// The guard's line, then the settings as the heartbeat shows them: region, shape, OCPUs and
// memory with one decimal.
inline constexpr std::string_view kWithheldBodyFormat = kHeartbeatBodyFormat;
inline constexpr std::string_view kWithheldTags = "cloud,oci,always-free";

// The message for a launch withheld by `line` (the guard's).
Message withheldMessage(const Config& cfg, std::string_view line);

class AllowanceNotice {
 public:
  // `clock` must outlive the notice.
  explicit AllowanceNotice(const Clock& clock) : clock_(clock) {}

  // Takes one attempt's end, posting withheldMessage through the settings' channels when the
  // guard withheld it for a reason other than the one last told.
  void record(const AttemptReport& report, HttpTransport& transport, Sleeper& sleeper,
              Logger& logger);

 private:
  const Clock& clock_;
  std::string told_;  // the guard's line last told; "" when none is in force
};

}  // namespace oci
