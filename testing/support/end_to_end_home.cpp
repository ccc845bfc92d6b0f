/*
 * Runs the real binary against the fake cloud and fails the test if a registered secret shows in
 * its output. The tests change settings, environment and options first; start applies them, and
 * run adds the wait and the check. The enable methods write a chat service's settings and register
 * its secrets together, so they must come before the start.
 */
#include "support/end_to_end_home.h"

#include <gtest/gtest.h>

#include "support/test_keys.h"

namespace oci::testing {

EndToEndHome::EndToEndHome() {
  secrets.addPrivateKey("API key", rsaPkcs1Pem());
}

std::unique_ptr<RunningBinary> EndToEndHome::start(std::vector<std::string> arguments) {
  prepare();
  // Works on a copy, so the test's options stay as they were; arguments, environment and folder
  // set in them are overwritten here.
  BinaryOptions run = options;
  run.arguments = std::move(arguments);
  run.environment = environment;
  run.folder = dir.path();
  return std::make_unique<RunningBinary>(run);
}

BinaryRun EndToEndHome::run(std::vector<std::string> arguments) {
  const BinaryRun result = start(std::move(arguments))->finish();
  expectNoSecretIn(result);
  return result;
}

void EndToEndHome::expectNoSecretIn(const BinaryRun& run) {
  // The signatures exist only once the fake has received requests, so they are fetched after the
  // run and registered before the search.
  secrets.addSignatures(fake.requests());
  EXPECT_TRUE(secrets.absentFrom(run.standardError)) << run.standardError;
}

void EndToEndHome::enableTelegram() {
  settings["TELEGRAM_BOT_TOKEN"] = std::string(kTelegramBotToken);
  settings["TELEGRAM_CHAT_ID"] = std::string(kTelegramChatId);
  secrets.add("Telegram bot token", std::string(kTelegramBotToken));
  // The bot's id before the colon is public; the rest is what lets anyone post as the bot.
  secrets.add("Telegram bot token's secret part",
              std::string(kTelegramBotToken.substr(kTelegramBotToken.find(':') + 1)));
}

void EndToEndHome::enableDiscord() {
  settings["DISCORD_WEBHOOK_URL"] = std::string(kDiscordWebhookUrl);
  secrets.add("Discord webhook URL", std::string(kDiscordWebhookUrl));
  // The part after the last slash is registered on its own, so that a message showing only the end
  // of the URL is caught too.
  secrets.add("Discord webhook token",
              std::string(kDiscordWebhookUrl.substr(kDiscordWebhookUrl.rfind('/') + 1)));
}

void EndToEndHome::enableSlack() {
  settings["SLACK_WEBHOOK_URL"] = std::string(kSlackWebhookUrl);
  secrets.add("Slack webhook URL", std::string(kSlackWebhookUrl));
  secrets.add("Slack webhook secret",
              std::string(kSlackWebhookUrl.substr(kSlackWebhookUrl.rfind('/') + 1)));
}

nlohmann::json EndToEndHome::requests(std::string_view method, std::string_view host) const {
  nlohmann::json found = nlohmann::json::array();
  // Each call asks the fake again, so a test can call this repeatedly while the binary runs.
  // Without a match the result is an empty array, not null.
  for (const auto& r : fake.requests()) {
    if (r["method"] == method && r["host"] == host) found.push_back(r);
  }
  return found;
}

nlohmann::json EndToEndHome::requestsOf(std::string_view operation) const {
  nlohmann::json found = nlohmann::json::array();
  for (const auto& r : fake.requests()) {
    if (r["operation"] == operation) found.push_back(r);
  }
  return found;
}

}  // namespace oci::testing
