/*
 * Sends a message through the Bot API and accepts only a 200 whose JSON says "ok": true.
 * postUnhidden builds the request, runs the exchange with retryAfter supplying the wait, and lets
 * judge read the answer. Its errors may still hold the token, so postTelegramMessage wraps it and
 * hides the token in whatever comes back. A new way to fail belongs inside postUnhidden, where
 * that wrapper covers it.
 */
#include "notify/telegram.h"

#include <charconv>

#include "base/json_body.h"
#include "base/json_writer.h"
#include "notify/chat_service.h"
#include "notify/ntfy.h"

namespace oci {
namespace {

// ntfy's levels 1 and 2 ("min", "low") arrive without a sound.
bool isQuiet(int64_t priority) {
  return priority == 1 || priority == 2;
}

Result<std::string> requestBody(const Config& cfg, const Message& message) {
  JsonWriter json;
  json.beginObject().key("chat_id");
  int64_t id = 0;
  const std::string& chat = cfg.TelegramChatID;
  // The id is sent as an integer only if the whole text is one: "-100123" is, while "@news",
  // "12ab" or a number too large for 64 bits goes out as a string.
  const auto [end, error] = std::from_chars(chat.data(), chat.data() + chat.size(), id);
  if (error == std::errc() && end == chat.data() + chat.size()) {
    json.integer(id);
  } else {
    json.string(chat);
  }
  json.key("text").string(
      cutToLength(plainMessageText(message), kTelegramMaxLength, LengthUnit::kUtf16));
  // For other priorities the key is left out rather than written as false.
  if (isQuiet(message.priority)) json.key("disable_notification").boolean(true);
  json.endObject();
  return json.take();
}

// Each level is checked for presence and type before it is read, so an answer of another shape
// yields no wait instead of an exception.
std::optional<std::chrono::milliseconds> retryAfter(const HttpResponse& answer) {
  const auto json = answerObject(answer);
  if (!json) return std::nullopt;
  const auto parameters = json->find("parameters");
  if (parameters == json->end() || !parameters->is_object()) return std::nullopt;
  const auto seconds = parameters->find("retry_after");
  if (seconds == parameters->end() || !seconds->is_number()) return std::nullopt;
  return waitFromSeconds(seconds->get<double>());
}

// Empty when the body is not a JSON object or lacks the text, so the status error can be built
// either way.
std::string description(const HttpResponse& answer) {
  const auto json = answerObject(answer);
  return json ? textMember(*json, "description") : std::string();
}

Status judge(const HttpResponse& answer) {
  // The order matters: another status is reported with its description whatever the body is like,
  // and a body that broke off is reported as such before it could be parsed.
  if (answer.statusCode != 200) {
    return fail(chatStatusError(kTelegramService, answer.statusCode, description(answer)));
  }
  if (answer.bodyError) {
    return fail(Error::wrap(std::string(kTelegramUnreadablePrefix), *answer.bodyError));
  }
  auto json = parseJsonBody(answer.body);
  if (!json) return fail(Error::wrap(std::string(kTelegramUnreadablePrefix), json.error()));
  // A body that is JSON but not an object takes the end iterator and so fails like a missing "ok".
  // The comparison is with the JSON value true, so the string "true" does not pass.
  const auto ok = json->is_object() ? json->find("ok") : json->end();
  if (ok == json->end() || *ok != true) return fail(std::string(kTelegramNotOkText));
  return {};
}

Status postUnhidden(const Config& cfg, const Message& message, HttpTransport& transport,
                    Sleeper& sleeper) {
  HttpRequest request;
  request.method = "POST";
  request.url = telegramSendUrl(cfg.TelegramBotToken);
  auto body = requestBody(cfg, message);
  if (!body) return fail(body.error());
  request.body = std::move(*body);
  request.timeout = kNtfyTimeLimit;
  request.headers = {{"Content-Type", "application/json"}};
  const auto answer = exchangeWithChatService(request, transport, sleeper, retryAfter);
  if (!answer) return fail(Error::wrap(std::string(kTelegramSendErrorPrefix), answer.error()));
  return judge(*answer);
}

}  // namespace

std::string telegramSendUrl(std::string_view token) {
  return "https://api.telegram.org/bot" + std::string(token) + "/sendMessage";
}

std::string hideTelegramToken(std::string text, std::string_view token) {
  return hideSecret(std::move(text), token, kHiddenText);
}

Status postTelegramMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                           Sleeper& sleeper) {
  if (auto posted = postUnhidden(cfg, message, transport, sleeper); !posted) {
    // Only the message text is carried over, into a new error, so no wrapped cause with the token
    // in it travels along.
    return fail(hideTelegramToken(posted.error().message(), cfg.TelegramBotToken));
  }
  return {};
}

}  // namespace oci
