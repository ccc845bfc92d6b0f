#include "notify/discord.h"

#include "base/json_writer.h"
#include "notify/chat_service.h"
#include "notify/ntfy.h"

namespace oci {
namespace {

// Discord's body gives the wait to the millisecond; its header only in whole seconds.
std::optional<std::chrono::milliseconds> retryAfter(const HttpResponse& answer) {
  if (const auto json = answerObject(answer)) {
    const auto seconds = json->find("retry_after");
    if (seconds != json->end() && seconds->is_number()) {
      return waitFromSeconds(seconds->get<double>());
    }
  }
  return retryAfterHeader(answer);
}

std::string errorMessage(const HttpResponse& answer) {
  const auto json = answerObject(answer);
  return json ? textMember(*json, "message") : std::string();
}

Status postUnhidden(const Config& cfg, const Message& message, HttpTransport& transport,
                    Sleeper& sleeper) {
  HttpRequest request;
  request.method = "POST";
  request.url = cfg.DiscordWebhookURL;
  auto body =
      JsonWriter().beginObject().key("content").string(discordContent(message)).endObject().take();
  if (!body) return fail(body.error());
  request.body = std::move(*body);
  request.timeout = kNtfyTimeLimit;
  request.headers = {{"Content-Type", "application/json"}};
  const auto answer = exchangeWithChatService(request, transport, sleeper, retryAfter);
  if (!answer) return fail(Error::wrap(std::string(kDiscordSendErrorPrefix), answer.error()));
  if (answer->statusCode == 204 || answer->statusCode == 200) return {};
  return fail(chatStatusError(kDiscordService, answer->statusCode, errorMessage(*answer)));
}

}  // namespace

std::string discordContent(const Message& message) {
  return cutToLength(message.title + "\n" + message.body, kDiscordMaxLength,
                     LengthUnit::kCodePoint);
}

Status postDiscordMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                          Sleeper& sleeper) {
  if (auto posted = postUnhidden(cfg, message, transport, sleeper); !posted) {
    return fail(hideWebhookUrl(posted.error().message(), cfg.DiscordWebhookURL));
  }
  return {};
}

}  // namespace oci
