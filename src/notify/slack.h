// The Slack-style channel: a Message (notifier.h) posted to an incoming webhook that takes
// {"text": …} (Slack, Mattermost, Rocket.Chat and others), through the process's one
// HttpTransport. The text is plain (plainMessageText), which every such server shows alike,
// with "&", "<" and ">" written "&amp;", "&lt;" and "&gt;": Slack reads "<…>" as a link or a
// mention ("<!channel>") otherwise.
//
// The request:
//   POST <SlackWebhookURL>
//   Content-Type: application/json
//   body: {"text":"…"}
// 10 seconds (kNtfyTimeLimit); a redirect is not followed (the URL is the secret). A 429 whose
// Retry-After is at most kMaxChatRetryWait is waited out once (chat_service.h).
//
// The webhook URL is a secret: no log line and no error text holds it (hideWebhookUrl).
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/logger.h"
#include "http/http.h"
#include "notify/chat_notifier.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kSlackSentText = "Slack notification sent successfully";
inline constexpr std::string_view kSlackFailedFormat = "Failed to send Slack notification: %v";
inline constexpr std::string_view kSlackSendErrorPrefix = "failed to send Slack message: ";
inline constexpr std::string_view kSlackService = "the Slack webhook";

// The text the webhook receives.
std::string slackText(const Message& message);

// Posts `message` to SlackWebhookURL of `cfg` whatever else `cfg` says, logging nothing, and
// returns:
//   - no error for any 2xx answer;
//   - kSlackSendErrorPrefix + the transport's error when no answer came;
//   - chatStatusError for any other status.
// Every error has the webhook URL hidden.
Status postSlackMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                        Sleeper& sleeper);

// The Slack-style channel (chat_notifier.h): postSlackMessage, then the println-style line
// kSlackSentText; its failures are logged as kSlackFailedFormat.
inline constexpr ChatChannel kSlackChannel{postSlackMessage, kSlackSentText, kSlackFailedFormat};

}  // namespace oci
