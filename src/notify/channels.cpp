/*
 * Maps the settings to notification channels. notificationsOn and notifiersFor test the same
 * conditions, so the first is true exactly when the second returns a list that is not empty; a
 * changed or added channel must go into both.
 */
#include "notify/channels.h"

#include "notify/discord.h"
#include "notify/ntfy.h"
#include "notify/slack.h"
#include "notify/telegram.h"

namespace oci {
namespace {

// Enabled without a topic counts as off.
bool ntfyOn(const Config& cfg) {
  return cfg.NTFYEnabled && !cfg.NTFYTopic.empty();
}

// The settings check refuses a token without a chat id; a record built by hand may hold one.
bool telegramOn(const Config& cfg) {
  return !cfg.TelegramBotToken.empty() && !cfg.TelegramChatID.empty();
}

}  // namespace

bool notificationsOn(const Config& cfg) {
  return ntfyOn(cfg) || telegramOn(cfg) || !cfg.DiscordWebhookURL.empty() ||
         !cfg.SlackWebhookURL.empty();
}

Notifiers notifiersFor(const Config& cfg, HttpTransport& transport, const Clock& clock,
                       Sleeper& sleeper, Logger& logger) {
  Notifiers notifiers;
  // ntfy has a class of its own and takes the clock; the others share ChatNotifier, told apart by
  // the channel passed, and take the sleeper for their retry.
  if (ntfyOn(cfg)) {
    notifiers.push_back(std::make_unique<NtfyNotifier>(cfg, transport, clock, logger));
  }
  if (telegramOn(cfg)) {
    notifiers.push_back(
        std::make_unique<ChatNotifier>(kTelegramChannel, cfg, transport, sleeper, logger));
  }
  if (!cfg.DiscordWebhookURL.empty()) {
    notifiers.push_back(
        std::make_unique<ChatNotifier>(kDiscordChannel, cfg, transport, sleeper, logger));
  }
  if (!cfg.SlackWebhookURL.empty()) {
    notifiers.push_back(
        std::make_unique<ChatNotifier>(kSlackChannel, cfg, transport, sleeper, logger));
  }
  return notifiers;
}

}  // namespace oci
