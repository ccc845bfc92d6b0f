// The ntfy channel: a Message (notifier.h) posted as Markdown to a topic on an ntfy server,
// through the process's one HttpTransport (so its proxies, limits and trust anchors apply to an
// http:// or https:// server alike).
//
// The request:
//   POST <NTFYServer>/<topic>       the server as set, one "/" (a server ending in "/" gives
//                                   two slashes), the topic as one path segment
//                                   (pathSegmentEncode, query.h)
//   Content-Type: application/json  (the body is Markdown; ntfy reads it as the message anyway)
//   Markdown: yes
//   Authorization: Bearer <token>   only when NTFYToken is not empty
//   Tags: <the message's tags>      ntfy shows them under the message
//   Priority: <1..5>                the message's priority when it is 1 to 5, the levels ntfy
//                                   knows; any other value sends none (the server's default, 3)
//   body: ntfyBody(message)
// The whole exchange, redirects included, has 10 seconds (kNtfyTimeLimit).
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
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::chrono::seconds kNtfyTimeLimit{10};
inline constexpr int kMaxNtfyRedirects = 10;

inline constexpr std::string_view kNtfySentText = "NTFY notification sent successfully";
inline constexpr std::string_view kNotificationFailedFormat =
    "Failed to send NTFY notification: %v";
inline constexpr std::string_view kNtfyRequestErrorPrefix = "failed to create ntfy request: ";
inline constexpr std::string_view kNtfySendErrorPrefix = "failed to send ntfy notification: ";
inline constexpr std::string_view kNtfyStatusFormat = "ntfy server returned status %d";
// Reasons behind kNtfySendErrorPrefix that are the sender's own rather than the transport's.
inline constexpr std::string_view kTooManyRedirectsText = "stopped after 10 redirects";
inline constexpr std::string_view kRedirectTimeText =
    "the 10-second limit ran out while following redirects";

// The body ntfy receives: the title, a blank line, the body.
std::string ntfyBody(const Message& message);

// Where a message of `cfg` goes: NTFYServer as set, "/", and the topic as one path segment.
std::string ntfyTopicUrl(const Config& cfg);

// Sends `request` and follows the server's redirects by the rules above, all within
// kNtfyTimeLimit of the first send: the final answer, or the transport's error,
// kTooManyRedirectsText, kRedirectTimeText or "bad redirect location: <reason>".
Result<HttpResponse> exchangeWithNtfy(HttpRequest request, HttpTransport& transport,
                                      const Clock& clock);

// Posts `message` to the topic of `cfg` and returns:
//   - no error, doing nothing at all, when NTFYEnabled is false or NTFYTopic is empty;
//   - no error after the println-style line kNtfySentText when the final answer is 200;
//   - otherwise the error of postNtfyMessage.
// `clock` bounds the redirects' shared time; nothing else is logged.
Status sendNTFYNotification(const Config& cfg, const Message& message, HttpTransport& transport,
                            const Clock& clock, Logger& logger);

// Posts `message` to the topic of `cfg` whatever NTFYEnabled and NTFYTopic say, logging
// nothing (the setup check's test message, which the check reports itself), and returns:
//   - no error when the final answer is 200;
//   - kNtfyRequestErrorPrefix + a reason (redirect.h) when the address is not an http:// or
//     https:// URL with a host; nothing is sent;
//   - kNtfySendErrorPrefix + the transport's error (or kTooManyRedirectsText,
//     kRedirectTimeText, or a bad Location's reason) when no final answer came;
//   - kNtfyStatusFormat with the code for any other final status, 201 and 204 included.
Status postNtfyMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                       const Clock& clock);

// The ntfy channel of the settings `cfg` (copied): sendNTFYNotification, its failures logged
// as kNotificationFailedFormat.
class NtfyNotifier final : public Notifier {
 public:
  // `transport`, `clock` and `logger` must outlive the notifier.
  NtfyNotifier(Config cfg, HttpTransport& transport, const Clock& clock, Logger& logger);

  Status post(const Message& message) override;
  std::string_view failureFormat() const override { return kNotificationFailedFormat; }

 private:
  const Config cfg_;
  HttpTransport& transport_;
  const Clock& clock_;
  Logger& logger_;
};

}  // namespace oci
