// The Discord channel: a Message (notifier.h) posted to a channel's webhook, in Discord's own
// Markdown (it shows "## " headings and "**bold**"), through the process's one HttpTransport.
//
// The request:
//   POST <DiscordWebhookURL>
//   Content-Type: application/json
//   body: {"content":"<title>\n<body>"}, the text cut to kDiscordMaxLength characters
// 10 seconds (kNtfyTimeLimit); a redirect is not followed (the URL is the secret). A 429 whose
// JSON "retry_after" (or else Retry-After header) is at most kMaxChatRetryWait is waited out
// once (chat_service.h).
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

inline constexpr size_t kDiscordMaxLength = 2000;

inline constexpr std::string_view kDiscordSentText = "Discord notification sent successfully";
inline constexpr std::string_view kDiscordFailedFormat = "Failed to send Discord notification: %v";
inline constexpr std::string_view kDiscordSendErrorPrefix = "failed to send Discord message: ";
inline constexpr std::string_view kDiscordService = "Discord";

// What Discord shows: the title, a line break, the body, cut to kDiscordMaxLength.
std::string discordContent(const Message& message);

// Posts `message` to DiscordWebhookURL of `cfg` whatever else `cfg` says, logging nothing, and
// returns:
//   - no error when the answer is 204, or 200 (a "?wait=true" webhook answers with the message);
//   - kDiscordSendErrorPrefix + the transport's error when no answer came;
//   - chatStatusError with Discord's "message" for any other status.
// Every error has the webhook URL hidden.
Status postDiscordMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                          Sleeper& sleeper);

// The Discord channel (chat_notifier.h): postDiscordMessage, then the println-style line
// kDiscordSentText; its failures are logged as kDiscordFailedFormat.
inline constexpr ChatChannel kDiscordChannel{postDiscordMessage, kDiscordSentText,
                                             kDiscordFailedFormat};

}  // namespace oci
