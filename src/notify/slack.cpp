/*
 * Posts a message as JSON to the configured webhook and turns the answer into a Status. The text
 * is escaped twice for two readers: slackText for Slack's markup, then JsonWriter for JSON. Both
 * errors that follow the exchange, no answer and a status outside 2xx, pass through
 * hideWebhookUrl.
 */
#include "notify/slack.h"

#include "base/json_writer.h"
#include "notify/chat_service.h"
#include "notify/ntfy.h"

namespace oci {

std::string slackText(const Message& message) {
  std::string text;
  // A single pass, so the "&" of an added escape is not escaped again: "<b>" becomes "&lt;b&gt;".
  for (const char c : plainMessageText(message)) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      default:
        text += c;
    }
  }
  return text;
}

Status postSlackMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                        Sleeper& sleeper) {
  HttpRequest request;
  request.method = "POST";
  request.url = cfg.SlackWebhookURL;
  auto body = JsonWriter().beginObject().key("text").string(slackText(message)).endObject().take();
  // A body that cannot be written ends the call before anything is sent.
  if (!body) return fail(body.error());
  request.body = std::move(*body);
  request.timeout = kNtfyTimeLimit;
  request.headers = {{"Content-Type", "application/json"}};
  const auto answer = exchangeWithChatService(request, transport, sleeper, retryAfterHeader);
  if (!answer) {
    // Hiding runs on the finished text, because the transport's message may quote the URL.
    return fail(hideWebhookUrl(std::string(kSlackSendErrorPrefix) + answer.error().message(),
                               cfg.SlackWebhookURL));
  }
  if (answer->statusCode >= 200 && answer->statusCode <= 299) return {};
  return fail(
      hideWebhookUrl(chatStatusError(kSlackService, answer->statusCode), cfg.SlackWebhookURL));
}

}  // namespace oci
