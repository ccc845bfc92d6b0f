#include "check/chat_checks.h"

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/json_body.h"
#include "check/ntfy_checks.h"
#include "cloud/answer_decoder.h"
#include "notify/chat_service.h"
#include "notify/discord.h"
#include "notify/ntfy.h"
#include "notify/slack.h"
#include "notify/telegram.h"

namespace oci {
namespace {

constexpr std::string_view kTelegramTopic = "telegram";
constexpr std::string_view kTelegramChatTopic = "telegram chat";
constexpr std::string_view kDiscordTopic = "discord";
constexpr std::string_view kSlackTopic = "slack";
constexpr std::string_view kTestTopic = "test notification";

constexpr std::string_view kTelegramApi = "https://api.telegram.org/bot";
constexpr std::string_view kChatNotFound = "Bad Request: chat not found";

constexpr std::string_view kNoAnswerAdvice =
    "check the network and the proxy: the launcher's messages take the same way";
constexpr std::string_view kOutageAdvice =
    "the service may be busy or down; run oci-launcher-check again later";
constexpr std::string_view kUnreadableAdviceFormat =
    "check the proxy: something other than %s may have answered";
constexpr std::string_view kTokenAdvice =
    "copy the token again from @BotFather (/mybots, your bot, API Token) into "
    "TELEGRAM_BOT_TOKEN";
constexpr std::string_view kChatAdvice =
    "send your bot a message first (or add it to the group or channel), then open "
    "https://api.telegram.org/bot<token>/getUpdates in a browser, with your bot's token in "
    "place of <token>, and set TELEGRAM_CHAT_ID to the number after \"chat\":{\"id\": in it";
constexpr std::string_view kWebhookAdvice =
    "copy the URL again from the channel's settings, Integrations \u2192 Webhooks (Copy "
    "Webhook URL), into DISCORD_WEBHOOK_URL";
constexpr std::string_view kRetryNotifyAdvice =
    "fix what it names, then run oci-launcher-check --notify again";

// Whether a channel is worth the test message: not after a clear refusal.
enum class ChannelState { kRefused, kUsable };

bool isOutage(int statusCode) {
  return statusCode == 429 || statusCode >= 500;
}

// One read-only GET with the channels' time limit; no redirect is followed (the URL holds the
// secret), so a 3xx is the answer.
std::expected<HttpResponse, TransportError> ask(CheckState& state, std::string url) {
  const HttpRequest request{"GET", std::move(url), {}, std::nullopt, kNtfyTimeLimit};
  return state.services.transport.send(request);
}

// The answer's body as a JSON object, or why it does not read. The parser's reasons never quote
// the body: Discord's webhook carries its token.
Result<nlohmann::json> answerJson(const HttpResponse& answer) {
  if (answer.bodyError) return fail(Error(*answer.bodyError));
  auto json = parseSecretJsonBody(answer.body);
  if (!json) return fail(json.error());
  if (!json->is_object()) return fail(std::string(kNotAnObject));
  return std::move(*json);
}

// The "result" object of Telegram's 200 with "ok": true, read by `fill`.
Status readTelegramResult(const HttpResponse& answer, const std::function<void(Members&)>& fill) {
  auto json = answerJson(answer);
  if (!json) return fail(json.error());
  const auto ok = json->find("ok");
  const auto result = json->find("result");
  if (ok == json->end() || *ok != true || result == json->end() || !result->is_object()) {
    return fail(std::string("the answer has no \"ok\": true with a \"result\" object"));
  }
  Members members(*result, " of \"result\"");
  fill(members);
  return members.status();
}

// Telegram's "description" of a refusal; empty when the answer holds none.
std::string telegramDescription(const HttpResponse& answer) {
  const auto json = answerObject(answer);
  return json ? textMember(*json, "description") : std::string();
}

// What a chat (or a bot) is called: its title (groups, channels), else its person's name, else
// @username; then @username when not yet shown, and its type.
std::string chatName(const std::string& title, const std::string& firstName,
                     const std::string& lastName, const std::string& username,
                     const std::string& type) {
  std::string name = title;
  if (name.empty()) name = lastName.empty() ? firstName : firstName + " " + lastName;
  if (name.empty() && !username.empty()) name = "@" + username;
  if (name.empty()) name = "without a name";
  if (!username.empty() && !name.starts_with('@')) name += " @" + username;
  if (!type.empty()) name += " (" + type + ")";
  return name;
}

struct ServiceTexts {
  std::string_view topic;
  std::string_view service;  // as the channel's errors name it
};

// The verdict on an answer that got no clear 200: FAIL for no answer or a refusal, a warning
// for an outage. `hide` takes the secret out of every text.
ChannelState judgeTrouble(CheckState& state, const ServiceTexts& texts,
                          const std::expected<HttpResponse, TransportError>& answer,
                          std::string_view description, std::string_view advice,
                          const std::function<std::string(std::string)>& hide) {
  if (!answer) {
    state.report.fail(texts.topic,
                      hide(format("no answer from %s: %v", {texts.service, answer.error()})),
                      kNoAnswerAdvice);
    return ChannelState::kRefused;
  }
  const std::string found = hide(chatStatusError(texts.service, answer->statusCode, description));
  if (isOutage(answer->statusCode)) {
    state.report.warn(texts.topic, found, kOutageAdvice);
    return ChannelState::kUsable;
  }
  state.report.fail(texts.topic, found, advice);
  return ChannelState::kRefused;
}

ChannelState checkTelegramChat(CheckState& state) {
  const Config& cfg = state.settings;
  const auto hide = [&](std::string text) {
    return hideTelegramToken(std::move(text), cfg.TelegramBotToken);
  };
  const auto answer = ask(state, std::string(kTelegramApi) + cfg.TelegramBotToken +
                                     "/getChat?chat_id=" + cfg.TelegramChatID);
  const ServiceTexts texts{kTelegramChatTopic, kTelegramService};
  if (!answer || answer->statusCode != 200) {
    const std::string description = answer ? telegramDescription(*answer) : std::string();
    if (answer && answer->statusCode == 400 && description == kChatNotFound) {
      state.report.fail(
          kTelegramChatTopic,
          hide(format("the bot does not find the chat of TELEGRAM_CHAT_ID (%s)",
                      {chatStatusError(kTelegramService, answer->statusCode, description)})),
          kChatAdvice);
      return ChannelState::kRefused;
    }
    return judgeTrouble(state, texts, answer, description,
                        "check TELEGRAM_CHAT_ID: the bot must be in the chat", hide);
  }
  std::string title, firstName, lastName, username, type;
  const auto read = readTelegramResult(*answer, [&](Members& chat) {
    chat.text("title", title);
    chat.text("first_name", firstName);
    chat.text("last_name", lastName);
    chat.text("username", username);
    chat.text("type", type);
  });
  if (!read) {
    state.report.warn(
        kTelegramChatTopic,
        hide(format("Telegram's answer to getChat does not read: %v", {read.error()})),
        format(kUnreadableAdviceFormat, {"Telegram"}));
    return ChannelState::kUsable;
  }
  state.report.ok(
      kTelegramChatTopic,
      format("the bot finds the chat %s", {chatName(title, firstName, lastName, username, type)}));
  return ChannelState::kUsable;
}

ChannelState checkTelegram(CheckState& state) {
  const Config& cfg = state.settings;
  const auto hide = [&](std::string text) {
    return hideTelegramToken(std::move(text), cfg.TelegramBotToken);
  };
  const auto answer = ask(state, std::string(kTelegramApi) + cfg.TelegramBotToken + "/getMe");
  if (!answer || answer->statusCode != 200) {
    const std::string description = answer ? telegramDescription(*answer) : std::string();
    // Telegram answers 404 to a token that is no token at all, 401 to one of no bot.
    if (answer && (answer->statusCode == 401 || answer->statusCode == 404)) {
      state.report.fail(
          kTelegramTopic,
          hide(format("the bot token was refused (%s)",
                      {chatStatusError(kTelegramService, answer->statusCode, description)})),
          kTokenAdvice);
      return ChannelState::kRefused;
    }
    return judgeTrouble(state, {kTelegramTopic, kTelegramService}, answer, description,
                        kTokenAdvice, hide);
  }
  std::string firstName, username;
  const auto read = readTelegramResult(*answer, [&](Members& bot) {
    bot.text("first_name", firstName);
    bot.text("username", username);
  });
  if (!read) {
    state.report.warn(kTelegramTopic,
                      hide(format("Telegram's answer to getMe does not read: %v", {read.error()})),
                      format(kUnreadableAdviceFormat, {"Telegram"}));
  } else {
    state.report.ok(kTelegramTopic, format("the token is the bot's %s",
                                           {chatName({}, firstName, {}, username, {})}));
  }
  return checkTelegramChat(state);
}

ChannelState checkDiscord(CheckState& state) {
  const Config& cfg = state.settings;
  const auto hide = [&](std::string text) {
    return hideWebhookUrl(std::move(text), cfg.DiscordWebhookURL);
  };
  const std::string shown = hiddenWebhookUrl(cfg.DiscordWebhookURL);
  const auto answer = ask(state, cfg.DiscordWebhookURL);
  if (!answer || answer->statusCode != 200) {
    std::string message;
    if (answer) {
      if (const auto json = answerObject(*answer)) message = textMember(*json, "message");
    }
    if (answer && (answer->statusCode == 404 || answer->statusCode == 401)) {
      state.report.fail(
          kDiscordTopic,
          hide(format("%s: %s: the webhook was deleted or the URL is wrong",
                      {shown, chatStatusError(kDiscordService, answer->statusCode, message)})),
          kWebhookAdvice);
      return ChannelState::kRefused;
    }
    return judgeTrouble(state, {kDiscordTopic, kDiscordService}, answer, message, kWebhookAdvice,
                        hide);
  }
  std::string name;
  const auto json = answerJson(*answer);
  Status read = json ? Status() : Status(fail(json.error()));
  if (json) {
    Members webhook(*json, "");
    webhook.text("name", name);
    read = webhook.status();
  }
  if (!read) {
    state.report.warn(kDiscordTopic,
                      hide(format("%s: the answer does not read: %v", {shown, read.error()})),
                      format(kUnreadableAdviceFormat, {"Discord"}));
    return ChannelState::kUsable;
  }
  state.report.ok(kDiscordTopic, name.empty()
                                     ? format("the webhook exists (%s)", {shown})
                                     : format("the webhook %q exists (%s)", {name, shown}));
  return ChannelState::kUsable;
}

struct TestPost {
  std::string_view name;  // as the test notification line names it
  std::string_view advice;
  Status (*post)(const Config&, const Message&, HttpTransport&, Sleeper&);
};

void postTestMessage(CheckState& state, const TestPost& channel, ChannelState verdict) {
  if (verdict == ChannelState::kRefused) {
    state.report.warn(kTestTopic, format("not sent to %s: its check above failed", {channel.name}),
                      kRetryNotifyAdvice);
    return;
  }
  const Config& cfg = state.settings;
  if (auto posted =
          channel.post(cfg, ntfyTestMessage(cfg), state.services.transport, state.services.sleeper);
      !posted) {
    state.report.fail(kTestTopic, format("%s: %v", {channel.name, posted.error()}), channel.advice);
    return;
  }
  state.report.ok(kTestTopic, format("sent to %s; it should show there now", {channel.name}));
}

}  // namespace

void checkChatChannels(CheckState& state, bool sendTestMessage) {
  const Config& cfg = state.settings;
  if (!cfg.TelegramBotToken.empty() && !cfg.TelegramChatID.empty()) {
    const ChannelState verdict = checkTelegram(state);
    if (sendTestMessage) {
      postTestMessage(state,
                      {"Telegram",
                       "check TELEGRAM_BOT_TOKEN and TELEGRAM_CHAT_ID: the bot must be "
                       "in the chat and allowed to post there",
                       postTelegramMessage},
                      verdict);
    }
  }
  if (!cfg.DiscordWebhookURL.empty()) {
    const ChannelState verdict = checkDiscord(state);
    if (sendTestMessage) {
      postTestMessage(state, {"Discord", kWebhookAdvice, postDiscordMessage}, verdict);
    }
  }
  if (!cfg.SlackWebhookURL.empty()) {
    state.report.ok(kSlackTopic, format("%s is set; such a webhook has no read-only call, so only "
                                        "oci-launcher-check --notify tries it",
                                        {hiddenWebhookUrl(cfg.SlackWebhookURL)}));
    if (sendTestMessage) {
      postTestMessage(state,
                      {"the Slack webhook",
                       "check SLACK_WEBHOOK_URL: copy it again from the app's Incoming "
                       "Webhooks page (or your server's integrations)",
                       postSlackMessage},
                      ChannelState::kUsable);
    }
  }
}

}  // namespace oci
