// The Telegram channel: a Message (notifier.h) sent by the user's bot to one chat, as plain text
// (plainMessageText: Telegram would show Markdown's marks as they are), through the process's
// one HttpTransport.
//
// The request:
//   POST https://api.telegram.org/bot<TelegramBotToken>/sendMessage
//   Content-Type: application/json
//   body: {"chat_id":<id>,"text":"…"} with "disable_notification":true after the text for a
//         message of priority 1 or 2 (the heartbeat); the id a JSON integer, or a string for
//         "@channelname"; the text cut to kTelegramMaxLength UTF-16 units.
// 10 seconds (kNtfyTimeLimit); a redirect is not followed (the URL holds the token). A 429 whose
// "parameters.retry_after" is at most kMaxChatRetryWait is waited out once (chat_service.h).
//
// The token is a secret: no log line and no error text holds it (hideTelegramToken).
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

inline constexpr size_t kTelegramMaxLength = 4096;

inline constexpr std::string_view kTelegramSentText = "Telegram notification sent successfully";
inline constexpr std::string_view kTelegramFailedFormat =
    "Failed to send Telegram notification: %v";
inline constexpr std::string_view kTelegramSendErrorPrefix = "failed to send Telegram message: ";
inline constexpr std::string_view kTelegramService = "Telegram";
inline constexpr std::string_view kTelegramNotOkText =
    "Telegram returned status 200 without \"ok\": true";
inline constexpr std::string_view kTelegramUnreadablePrefix =
    "Telegram returned status 200 with an unreadable answer: ";

// Where a message goes: the Bot API's sendMessage of `token`.
std::string telegramSendUrl(std::string_view token);

// `text` with the token written "<hidden>" wherever it stands (so the URL reads
// https://api.telegram.org/bot<hidden>/sendMessage).
std::string hideTelegramToken(std::string text, std::string_view token);

// Sends `message` to TelegramChatID of `cfg` whatever else `cfg` says, logging nothing (the
// setup check's test message too), and returns:
//   - no error when the answer is 200 with {"ok":true,…};
//   - kTelegramSendErrorPrefix + the transport's error when no answer came;
//   - kTelegramNotOkText, or kTelegramUnreadablePrefix + the parser's reason, for another 200;
//   - chatStatusError with Telegram's "description" for any other status.
// Every error has the token hidden.
Status postTelegramMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                           Sleeper& sleeper);

// The Telegram channel (chat_notifier.h): postTelegramMessage, then the println-style line
// kTelegramSentText; its failures are logged as kTelegramFailedFormat.
inline constexpr ChatChannel kTelegramChannel{postTelegramMessage, kTelegramSentText,
                                              kTelegramFailedFormat};

}  // namespace oci
