// The push notification of an attempt's outcome: one Markdown message posted to a topic on an
// ntfy server, through the process's one HttpTransport (so its proxies, limits and trust
// anchors apply to an http:// or https:// server alike).
//
// The request:
//   POST <NTFYServer>/<topic>       the server as set, one "/" (a server ending in "/" gives
//                                   two slashes), the topic as one path segment
//                                   (pathSegmentEncode, query.h)
//   Content-Type: application/json  (the body is Markdown; ntfy reads it as the message anyway)
//   Markdown: yes
//   Authorization: Bearer <token>   only when NTFYToken is not empty
//   Tags: cloud,oci[,success]       ntfy shows them under the message; "success" on success
//   Priority: <1..5>                when NTFYPriority is 1 to 5, the levels ntfy knows; any
//                                   other value sends none, leaving the server's default (3)
//   body: ntfyMessage(cfg, success)
// The whole exchange, redirects included, has 10 seconds (kNtfyTimeLimit).
//
// Other messages of the program (the heartbeat, launcher/heartbeat.h) travel the same way with
// a body, tags and priority of their own (postNtfyMessage).
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed, at most kMaxNtfyRedirects
// of them, by the rules of redirect.h: each gets the same POST again, and the token goes to no
// other host and never from https to http. The status test applies to the final answer.
//
// The token is a secret: no log line and no error text holds it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/logger.h"
#include "http/http.h"
#include "settings/config.h"

namespace oci {

// The titles' marks are U+2705 and U+274C; the leading "## " makes a Markdown heading.
inline constexpr std::string_view kNtfySuccessTitle =
    "## \u2705 OCI Instance Created Successfully!";
inline constexpr std::string_view kNtfyFailureTitle = "## \u274C OCI Instance Creation Failed";
// Title, status, region, shape, then OCPUs and memory with one decimal (formatOneDecimal).
inline constexpr std::string_view kNtfyMessageFormat =
    "%s\n\n**Status**: %s\n**Region**: %s\n**Shape**: %s\n\n**Specifications:**\n"
    "- OCPUs: %s\n- Memory: %s GB";
// Both messages say "Running", the failure message as well.
inline constexpr std::string_view kNtfyStatus = "Running";
inline constexpr std::string_view kNtfySuccessTags = "cloud,oci,success";
inline constexpr std::string_view kNtfyFailureTags = "cloud,oci";

inline constexpr std::chrono::seconds kNtfyTimeLimit{10};
inline constexpr int kMaxNtfyRedirects = 10;

inline constexpr std::string_view kNtfySentText = "NTFY notification sent successfully";
inline constexpr std::string_view kNtfyRequestErrorPrefix = "failed to create ntfy request: ";
inline constexpr std::string_view kNtfySendErrorPrefix = "failed to send ntfy notification: ";
inline constexpr std::string_view kNtfyStatusFormat = "ntfy server returned status %d";
// Reasons behind kNtfySendErrorPrefix that are the sender's own rather than the transport's.
inline constexpr std::string_view kTooManyRedirectsText = "stopped after 10 redirects";
inline constexpr std::string_view kRedirectTimeText =
    "the 10-second limit ran out while following redirects";

// `value` with exactly one digit after the decimal point, rounded to nearest with an exact tie
// going to the even digit: 4 gives "4.0", 1.25 "1.2", 0.75 "0.8". Infinities and NaN are
// "+Inf", "-Inf" and "NaN".
std::string formatOneDecimal(float value);

// The message body: kNtfyMessageFormat filled from the title `success` chooses, kNtfyStatus,
// Region, Shape, OCPUS and MemoryInGbs. Lines end with "\n", the last one with nothing.
std::string ntfyMessage(const Config& cfg, bool success);

// One message as it travels: the body, the Tags header, and the priority, sent as a Priority
// header when it is 1 to 5.
struct NtfyMessage {
  std::string body;
  std::string_view tags;
  int64_t priority = 0;
};

// Where a message of `cfg` goes: NTFYServer as set, "/", and the topic as one path segment.
std::string ntfyTopicUrl(const Config& cfg);

// Sends `request` and follows the server's redirects by the rules above, all within
// kNtfyTimeLimit of the first send: the final answer, or the transport's error,
// kTooManyRedirectsText, kRedirectTimeText or "bad redirect location: <reason>".
Result<HttpResponse> exchangeWithNtfy(HttpRequest request, HttpTransport& transport,
                                      const Clock& clock);

// Whether sendNTFYNotification posts anything for this outcome: notifications on (NTFYEnabled
// and a topic) and, for a failure, NTFYNotifyFailures.
bool notificationGoes(const Config& cfg, bool success);

// Between an outcome's message and a postscript: a blank line.
inline constexpr std::string_view kNtfyPostscriptSeparator = "\n\n";

// Posts the notification of an outcome: postNtfyMessage with ntfyMessage(cfg, success), the
// tags of that outcome and NTFYPriority. The failure notification is not sent at all, and no
// error returned, when NTFYNotifyFailures is false. A `postscript` that is not empty follows the
// message after kNtfyPostscriptSeparator (the heartbeat's facts, launcher/heartbeat.h); without
// one the body is ntfyMessage's exactly.
Status sendNTFYNotification(const Config& cfg, bool success, HttpTransport& transport,
                            const Clock& clock, Logger& logger, std::string_view postscript = {});

// Posts `message` to the topic of `cfg` and returns:
//   - no error, doing nothing at all, when NTFYEnabled is false or NTFYTopic is empty;
//   - no error after the println-style line kNtfySentText when the final answer is 200;
//   - kNtfyRequestErrorPrefix + a reason (redirect.h) when the address is not an http:// or
//     https:// URL with a host; nothing is sent;
//   - kNtfySendErrorPrefix + the transport's error (or kTooManyRedirectsText,
//     kRedirectTimeText, or a bad Location's reason) when no final answer came;
//   - kNtfyStatusFormat with the code for any other final status, 201 and 204 included.
// `clock` bounds the redirects' shared time; nothing else is logged.
Status postNtfyMessage(const Config& cfg, const NtfyMessage& message, HttpTransport& transport,
                       const Clock& clock, Logger& logger);

// Posts `message` as postNtfyMessage does, whatever NTFYEnabled and NTFYTopic say: the same
// errors, and nothing logged. For a test message the caller reports itself.
Status deliverNtfyMessage(const Config& cfg, const NtfyMessage& message, HttpTransport& transport,
                          const Clock& clock);

}  // namespace oci
