// What the channels beside ntfy (Telegram, Discord, Slack-style webhooks) share: the message as
// plain text, a text cut to a service's length, the exchange that waits once after a short 429,
// and the hiding of the secret the request's URL carries.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "http/http.h"
#include "notify/notifier.h"

namespace oci {

// The longest wait a 429 may ask for that a channel waits out before sending once more.
inline constexpr std::chrono::seconds kMaxChatRetryWait{5};

inline constexpr std::string_view kHiddenText = "<hidden>";

// How a service counts a text's length.
enum class LengthUnit {
  kCodePoint,  // Discord
  kUtf16,      // Telegram: a character above U+FFFF counts 2
};

// `text` when it is at most `limit` units long; otherwise its longest start that leaves room for
// "…" (one unit), then "…". Never cuts a UTF-8 character in two; a byte that is not valid UTF-8
// counts one unit. REQUIRES: limit >= 1.
std::string cutToLength(std::string_view text, size_t limit, LengthUnit unit);

// The message as plain text for a service that shows no Markdown: the title without its "#"
// marks, a blank line, the body with every "**" removed and a "- " that starts a line written
// "• ".
std::string plainMessageText(const Message& message);

// `text` with every occurrence of `secret`, as it stands and as %q writes it inside quotes,
// replaced by `replacement`. An empty secret changes nothing.
std::string hideSecret(std::string text, std::string_view secret, std::string_view replacement);

// The form of a webhook URL that may be shown: scheme and host (and port) as written, then
// "/api/webhooks/<hidden>" when the path starts with "/api/webhooks/" (Discord's), else
// "/<hidden>". User information is left out.
std::string hiddenWebhookUrl(std::string_view url);

// `text` with the webhook `url`, and the secret part of it (everything after the part
// hiddenWebhookUrl keeps, and the user information), replaced as hiddenWebhookUrl shows them.
std::string hideWebhookUrl(std::string text, std::string_view url);

// The seconds a Retry-After header asks for: a whole number of seconds; nullopt when absent or
// in another form (an HTTP date is taken for a long wait).
std::optional<std::chrono::milliseconds> retryAfterHeader(const HttpResponse& answer);

// The answer's body as a JSON object, read within base/json_body.h's bounds; nullopt when the
// body is incomplete, not JSON, past the bounds or not an object.
std::optional<nlohmann::json> answerObject(const HttpResponse& answer);

// The text member `name` of `object`; empty when absent or not a string.
std::string textMember(const nlohmann::json& object, std::string_view name);

// A wait in seconds as a JSON number (Discord's may be fractional): nullopt when not a number or
// negative.
std::optional<std::chrono::milliseconds> waitFromSeconds(double seconds);

// "<service> returned status <code>", then ": " and `description` as %q writes it (cut to 300
// characters) when it is not empty, then " (a redirect, not followed)" for a 3xx.
std::string chatStatusError(std::string_view service, int statusCode,
                            std::string_view description = {});

// Sends `request` once; redirects are not followed (a 3xx is the answer). When the answer is 429
// and `retryAfter` finds a wait of at most kMaxChatRetryWait in it, sleeps that long through
// `sleeper` and sends once more: the second answer, whatever it is, is the result. The
// transport's error when no answer came.
Result<HttpResponse> exchangeWithChatService(
    const HttpRequest& request, HttpTransport& transport, Sleeper& sleeper,
    const std::function<std::optional<std::chrono::milliseconds>(const HttpResponse&)>& retryAfter);

}  // namespace oci
