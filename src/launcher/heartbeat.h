// The sign of life of the periodic mode (NTFY_HEARTBEAT_HOURS): while no attempt creates an
// instance, one ntfy message every that many hours, at the lowest priority, saying that the
// program is still trying, how many attempts it made since it started, how the last one ended
// (with the failed call's HTTP status and error code when another error ended it), and what it
// is trying to launch.
//
// The state lives here, in one object that the launcher's run (launch_run.h) holds from its
// start: every attempt is recorded in it; after each attempt that did not create an instance,
// before the pause, the schedule (cli/schedule.h) has the run call sendIfDue.
//
// When: heartbeat points lie on the grid start + k × NTFYHeartbeatHours, k = 1, 2, … (steady
// time, base/grid.h), so the first comes a full period after the start, never at it. After an
// attempt, a heartbeat goes when a point has passed since the last one went, once however many
// passed, and the attempt it follows is the "last attempt" it reports. The latest settings that
// loaded decide the period and where the message goes; before any loaded, nothing is sent.
//
// One message per attempt: an attempt that finds every domain full posts its failure notice
// (unless NTFY_NOTIFY_FAILURES is false) seconds before the heartbeat after it would go, and two
// messages in the same second buzz the phone twice for one event. So the notice carries the
// heartbeat: when a point has passed by the time the notice is about to be posted
// (foldIntoFailureNotice, asked through the attempt's FailureNoticePostscript), the
// heartbeat's facts (attempts since the start, how this attempt ended) follow the notice's own
// text after a blank line, the point counts as dealt with, and sendIfDue after that attempt only
// logs kHeartbeatFoldedLine. The notice keeps its own title, tags and priority: it is the more
// urgent of the two, and the facts are all that the heartbeat would add to it. Skipping the
// heartbeat instead would keep those facts from a user whose every attempt finds the domains
// full. An attempt whose notice went without the facts (no point had passed yet) has had its
// message: a point that passes in the seconds before sendIfDue waits for the next attempt, on
// the same grid. With NTFY_HEARTBEAT_HOURS 0 nothing is ever added to a notice.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/logger.h"
#include "http/http.h"
#include "launcher/attempt.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

// The mark is U+23F3 (hourglass with flowing sand); "## " makes a Markdown heading.
inline constexpr std::string_view kHeartbeatTitle = "## \u23F3 OCI Launcher Still Trying";
// Attempts, start time (localTimestamp), the last attempt's end (describeEnd): the lines the
// heartbeat shares with a failure notice that carries it.
inline constexpr std::string_view kHeartbeatFactsFormat =
    "**Attempts**: %d since %s\n**Last attempt**: %s";
// Facts, region, shape, then OCPUs and memory with one decimal (formatOneDecimal,
// notify/notifier.h).
inline constexpr std::string_view kHeartbeatBodyFormat =
    "%s\n**Region**: %s\n**Shape**: %s\n\n**Specifications:**\n- OCPUs: %s\n- Memory: %s GB";
inline constexpr std::string_view kHeartbeatTags = "cloud,oci,heartbeat";
inline constexpr int64_t kHeartbeatPriority = 1;  // ntfy's "min": no sound, no pop-up
// The log line before the message is posted.
inline constexpr std::string_view kHeartbeatLine = "Still trying after %d attempts since %s";
// The log line after an attempt whose failure notice carried the heartbeat's facts.
inline constexpr std::string_view kHeartbeatFoldedLine =
    "Still trying after %d attempts since %s (added to the failure notification)";

// How the last attempt ended, as the heartbeat says it.
inline constexpr std::string_view kEndedCreated = "instance created";
inline constexpr std::string_view kEndedCreatedRunning = "instance created and running";
inline constexpr std::string_view kEndedTerminatedAfterLaunch =
    "instance created, then terminated by OCI";
inline constexpr std::string_view kEndedAllDomainsFull =
    "out of host capacity in every availability domain";
inline constexpr std::string_view kEndedCensusLimit =
    "instance limit reached (OCI_MAX_INSTANCES), nothing launched";
inline constexpr std::string_view kEndedAllowanceWithheld =
    "launch withheld: it would pass the Always Free allowance (OCI_ALWAYS_FREE_ONLY)";
// Another error in a call the service answered: the call (kCall…), its status line and the
// service's error code ("another error listing instances: HTTP 429 Too Many Requests
// (TooManyRequests)").
inline constexpr std::string_view kEndedOtherErrorWithStatus = "another error %s: HTTP %s (%s)";
// The same for an answer without an error code (a success status whose body did not decode).
inline constexpr std::string_view kEndedOtherErrorWithStatusOnly =
    "another error %s: HTTP %s (see the log)";
// A call that got no answer (connection, TLS, time-out, the circuit breaker open).
inline constexpr std::string_view kEndedOtherErrorNoAnswer =
    "another error %s: no answer (see the log)";
// An attempt that failed while it was prepared: settings, key or clients.
inline constexpr std::string_view kEndedOtherError =
    "another error preparing the attempt (see the log)";
// The calls, as kEndedOtherError… name them.
inline constexpr std::string_view kCallListingDomains = "listing availability domains";
inline constexpr std::string_view kCallListingInstances = "listing instances";
inline constexpr std::string_view kCallLaunching = "launching an instance";

// The line for `end`: one of the kEnded… texts, filled in.
std::string describeEnd(const AttemptEnd& end);

// kHeartbeatFactsFormat filled.
std::string heartbeatFacts(int64_t attempts, std::chrono::system_clock::time_point since,
                           const AttemptEnd& last);

// The message: kHeartbeatTitle, kHeartbeatBodyFormat filled, kHeartbeatTags, kHeartbeatPriority.
Message heartbeatMessage(const Config& cfg, int64_t attempts,
                         std::chrono::system_clock::time_point since, const AttemptEnd& last);

class Heartbeat {
 public:
  // The run starts at the clock's now. `clock` must outlive the heartbeat.
  explicit Heartbeat(const Clock& clock);

  // The failure notice of the attempt now ending (every domain full; `settings` are its
  // settings) is about to be posted. When those settings have NTFYHeartbeatHours > 0 and a
  // heartbeat point has passed since the last one: marks the points dealt with and returns
  // heartbeatFacts for this attempt (counted, ending with every domain full) for the notice to
  // carry after its text; otherwise "". Either way, sendIfDue after this attempt posts nothing.
  // REQUIRES: the notice goes (notificationGoes, notify/outcome.h); called before this attempt's
  // record, once.
  std::string foldIntoFailureNotice(const Config& settings);

  // Counts one attempt and keeps how it ended and, when they loaded, its settings.
  void record(const AttemptReport& report);

  // After an attempt whose failure notice carried the heartbeat: logs kHeartbeatFoldedLine and
  // nothing more; after one whose notice went without it: nothing. Otherwise, when the latest
  // settings have NTFYHeartbeatHours > 0 and a heartbeat point has passed since the last one:
  // logs kHeartbeatLine and hands heartbeatMessage to the settings' channels (postToEach,
  // notify/notifier.h): a failed post is logged as any failed notification ("Failed to send NTFY
  // notification: %v") and not repeated. With notifications off (no channel on,
  // notify/channels.h) the point passes without a line or a message.
  void sendIfDue(HttpTransport& transport, Sleeper& sleeper, Logger& logger);

 private:
  // The failure notice of the latest attempt, as sendIfDue needs to know it.
  enum class FailureNotice { kNone, kWithoutHeartbeat, kWithHeartbeat };

  // Whether a heartbeat point has passed since the last one dealt with, by `settings`' period;
  // if so, marks every passed point dealt with.
  bool takeDuePoints(const Config& settings);

  const Clock& clock_;
  std::chrono::system_clock::time_point startWall_;
  std::chrono::steady_clock::time_point startSteady_;
  int64_t attempts_ = 0;
  AttemptEnd lastEnd_;
  std::optional<Config> settings_;
  int64_t pointsPassed_ = 0;
  FailureNotice notice_ = FailureNotice::kNone;
};

}  // namespace oci
