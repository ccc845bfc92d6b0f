// The real binary with all four channels on (ntfy, Telegram, Discord, a Slack-style webhook)
// against the fake cloud's services: every outcome and the heartbeat reach each channel, laid
// out as that service shows it; one channel's trouble (a refusal, an outage, a hang, an
// unreachable host, a 429) stays on its own line and changes nothing else. The fixture's
// secrets hold the bot token and both webhook URLs, so no run may show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kNtfyToken = "tk_chatChannelsSecret";

const Lines kEverySent = {
    "NTFY notification sent successfully", "Telegram notification sent successfully",
    "Discord notification sent successfully", "Slack notification sent successfully"};

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One message: the title without Markdown's "## ", its body as Markdown (ntfy, Discord) and as
// plain text (Telegram, Slack).
struct Shown {
  std::string title;
  std::string markdown;
  std::string plain;
  bool quiet = false;  // sent at priority 1: Telegram's without a sound
};

constexpr std::string_view kFactsMarkdown =
    "**Region**: eu-frankfurt-1\n**Shape**: VM.Standard.A1.Flex\n\n**Specifications:**\n"
    "- OCPUs: 4.0\n- Memory: 24.0 GB";
constexpr std::string_view kFactsPlain =
    "Region: eu-frankfurt-1\nShape: VM.Standard.A1.Flex\n\nSpecifications:\n"
    "\xE2\x80\xA2 OCPUs: 4.0\n\xE2\x80\xA2 Memory: 24.0 GB";

const Shown kSuccess = {"\xE2\x9C\x85 OCI Instance Created Successfully!",
                        "**Status**: Running\n" + std::string(kFactsMarkdown),
                        "Status: Running\n" + std::string(kFactsPlain)};
const Shown kFailure = {"\xE2\x9D\x8C OCI Instance Creation Failed",
                        "**Status**: Running\n" + std::string(kFactsMarkdown),
                        "Status: Running\n" + std::string(kFactsPlain)};

// The bodies of the requests of `operation` that the fake answered with a 2xx, oldest first.
std::vector<std::string> delivered(const testing::EndToEndHome& home, std::string_view operation) {
  std::vector<std::string> bodies;
  for (const auto& r : home.requestsOf(operation)) {
    if (r["status"].is_number() && r["status"].get<int>() / 100 == 2) bodies.push_back(r["body"]);
  }
  return bodies;
}

// Each channel received `messages`, in order, as that service shows them; `down` (an operation
// of the fake) is not looked at: the fake records a hung answer's status as sent.
void expectEachChannelGot(const testing::EndToEndHome& home, const std::vector<Shown>& messages,
                          std::string_view down = {}) {
  struct Channel {
    std::string_view operation;
    std::function<json(const Shown&)> expected;  // the body, JSON but for ntfy's text
  };
  const Channel channels[] = {
      {"ntfy", [](const Shown& m) { return json("## " + m.title + "\n\n" + m.markdown); }},
      {"TelegramSendMessage",
       [](const Shown& m) {
         json body = {{"chat_id", 987654321}, {"text", m.title + "\n\n" + m.plain}};
         if (m.quiet) body["disable_notification"] = true;
         return body;
       }},
      {"DiscordWebhook",
       [](const Shown& m) {
         return json{{"content", "## " + m.title + "\n" + m.markdown}};
       }},
      {"SlackWebhook",
       [](const Shown& m) {
         return json{{"text", m.title + "\n\n" + m.plain}};
       }},
  };
  for (const Channel& channel : channels) {
    if (channel.operation == down) continue;
    SCOPED_TRACE(channel.operation);
    const std::vector<std::string> got = delivered(home, channel.operation);
    ASSERT_EQ(got.size(), messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const json expected = channel.expected(messages[i]);
      EXPECT_EQ(expected.is_string() ? json(got[i]) : json::parse(got[i]), expected) << got[i];
    }
  }
}

class ChatChannelsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
    home.enableNtfy(kNtfyToken);
    home.enableTelegram();
    home.enableDiscord();
    home.enableSlack();
  }

  testing::EndToEndHome home;
};

// A created instance and a failed attempt reach every channel; with NTFY_NOTIFY_FAILURES=false
// no channel hears of the failed attempt, every one of the success after it.
TEST_F(ChatChannelsEndToEnd, OutcomesReachEveryChannel) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    json launches;  // LaunchInstance's queued answers
    bool notifyFailures;
    Lines log;
    int exitStatus;
    std::vector<Shown> messages;
  };
  const Case cases[] = {
      {"success",
       {},
       json::array(),
       true,
       Lines{"Trying domain:  AD-1", "Instance created"} + kEverySent,
       0,
       {kSuccess}},
      {"every domain full",
       {},
       {"out_of_capacity"},
       true,
       Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Failed to create instance"} +
           kEverySent,
       0,
       {kFailure}},
      {"failures not notified",
       {"-t", "1"},
       {"out_of_capacity"},
       false,
       Lines{"Starting script with 1 minutes delay.", "Trying domain:  AD-1",
             "Domain out of capacity:  AD-1", "Failed to create instance", "Trying domain:  AD-1",
             "Instance created"} +
           kEverySent + Lines{"Instance created successfully, exiting periodic task..."},
       0,
       {kSuccess}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.fake.reset();
    home.scenario["operations"]["LaunchInstance"]["answers"] = c.launches;
    home.settings["NTFY_NOTIFY_FAILURES"] = c.notifyFailures ? "true" : "false";
    const auto result = home.run(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardError;
    EXPECT_EQ(result.logLines(), c.log) << result.standardError;
    expectEachChannelGot(home, c.messages);
  }
}

// -t 20 with a heartbeat every hour, at 100 times speed: the census finds the limit reached at
// 0:20, 0:40 and 1:00 (no outcome, so nothing is notified), the heartbeat follows the attempt at
// 1:00 on every channel, quietly on Telegram, and the attempt at 1:20 creates the instance.
TEST_F(ChatChannelsEndToEnd, HeartbeatReachesEveryChannel) {
  if (testing::emulated()) {
    GTEST_SKIP() << "hours of the program's clock take minutes under the emulator; the heartbeat's "
                    "timing is the same code on every machine, and the native builds run this test";
  }
  const json running = {{"id", "ocid1.instance.oc1..w"},
                        {"displayName", "web"},
                        {"shape", "VM.Standard.A1.Flex"},
                        {"lifecycleState", "RUNNING"}};
  home.scenario["operations"]["ListInstances"]["answers"] = json::array();
  for (int i = 0; i < 3; ++i) {
    home.scenario["operations"]["ListInstances"]["answers"].push_back(
        {{"body", json::array({running})}});
  }
  home.settings["NTFY_HEARTBEAT_HOURS"] = "1";
  home.options.speedUp = 100;
  home.options.limit = std::chrono::seconds(300);
  const auto result = home.run({"-t", "20"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;

  const Lines lines = result.logLines();
  const auto beat = std::ranges::find_if(
      lines, [](const std::string& line) { return line.starts_with("Still trying after "); });
  ASSERT_NE(beat, lines.end()) << result.standardError;
  const std::string since = beat->substr(beat->find(" since ") + 7);
  const Lines census = {
      "Already have an instance(s) [web] in state(s) (respectively) [RUNNING]. "
      "User: ocid1.user.oc1..u",
      ""};
  const Lines expected = Lines{"Starting script with 20 minutes delay."} + census + census +
                         census + Lines{"Still trying after 3 attempts since " + since} +
                         kEverySent + Lines{"Trying domain:  AD-1", "Instance created"} +
                         kEverySent +
                         Lines{"Instance created successfully, exiting periodic task..."};
  EXPECT_EQ(lines, expected) << result.standardError;

  const std::string lastAttempt = "instance limit reached (OCI_MAX_INSTANCES), nothing launched\n";
  const Shown heartbeat = {
      "\xE2\x8F\xB3 OCI Launcher Still Trying",
      "**Attempts**: 3 since " + since + "\n**Last attempt**: " + lastAttempt +
          std::string(kFactsMarkdown),
      "Attempts: 3 since " + since + "\nLast attempt: " + lastAttempt + std::string(kFactsPlain),
      true};
  expectEachChannelGot(home, {heartbeat, kSuccess});
}

// One channel in trouble: the others still get the success message, the outcome and the exit
// status stay, and the log names the channel on a line of its own (empty `failure`: a short
// 429, waited out, and the message arrives with the second request).
TEST_F(ChatChannelsEndToEnd, OneChannelsTroubleLeavesTheOthersAlone) {
  struct Case {
    std::string name;
    std::function<void(testing::Settings&, json&)> setup;
    std::string_view operation;
    size_t requests;  // of `operation` that reached the fake
    std::string failure;
    bool exact = true;  // false: `failure` is the line's beginning
  };
  const json telegramWait = {{"status", 429},
                             {"body",
                              {{"ok", false},
                               {"error_code", 429},
                               {"description", "Too Many Requests: retry after 1"},
                               {"parameters", {{"retry_after", 1}}}}}};
  json telegramLongWait = telegramWait;
  telegramLongWait["body"]["description"] = "Too Many Requests: retry after 7";
  telegramLongWait["body"]["parameters"]["retry_after"] = 7;
  const auto answer = [](std::string_view operation, json queued) {
    return [operation, queued](testing::Settings&, json& scenario) {
      scenario["operations"][std::string(operation)]["answers"] = json::array({queued});
    };
  };
  const Case cases[] = {
      {"Telegram's outage",
       answer("TelegramSendMessage", {{"status", 500}, {"body", "internal_error"}}),
       "TelegramSendMessage", 1,
       "Failed to send Telegram notification: Telegram returned status 500"},
      {"Telegram refuses a chat the bot is not in",
       [](testing::Settings& s, json&) { s["TELEGRAM_CHAT_ID"] = "-1001234"; },
       "TelegramSendMessage", 1,
       "Failed to send Telegram notification: Telegram returned status 400: "
       "\"Bad Request: chat not found\""},
      {"Discord hangs past the 10 s limit", answer("DiscordWebhook", {{"delay", 3}}),
       "DiscordWebhook", 1,
       "Failed to send Discord notification: failed to send Discord message: Post "
       "\"https://discord.com/api/webhooks/<hidden>\": Operation timed out after ",
       false},
      {"Discord refuses the webhook",
       answer("DiscordWebhook",
              {{"status", 404}, {"body", {{"message", "Unknown Webhook"}, {"code", 10015}}}}),
       "DiscordWebhook", 1,
       "Failed to send Discord notification: Discord returned status 404: \"Unknown Webhook\""},
      {"the Slack host is unreachable",
       [](testing::Settings&, json& scenario) {
         scenario["unresolvable"] = {{"hooks.slack.com", 502}};
       },
       "SlackWebhook", 0,
       "Failed to send Slack notification: failed to send Slack message: Post "
       "\"https://hooks.slack.com/<hidden>\": ",
       false},
      {"Telegram asks for a second", answer("TelegramSendMessage", telegramWait),
       "TelegramSendMessage", 2, ""},
      {"Discord asks for a second",
       answer("DiscordWebhook",
              {{"status", 429},
               {"headers", {{"Retry-After", "1"}}},
               {"body", {{"message", "You are being rate limited."}, {"retry_after", 0.5}}}}),
       "DiscordWebhook", 2, ""},
      {"Telegram asks for 7 s", answer("TelegramSendMessage", telegramLongWait),
       "TelegramSendMessage", 1,
       "Failed to send Telegram notification: Telegram returned status 429: "
       "\"Too Many Requests: retry after 7\""},
      {"Slack asks for 30 s",
       answer("SlackWebhook",
              {{"status", 429}, {"headers", {{"Retry-After", "30"}}}, {"body", "rate_limited"}}),
       "SlackWebhook", 1,
       "Failed to send Slack notification: the Slack webhook returned status 429"},
  };
  const std::string_view operations[] = {"ntfy", "TelegramSendMessage", "DiscordWebhook",
                                         "SlackWebhook"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.fake.reset();
    const testing::Settings settings = home.settings;
    const json scenario = home.scenario;
    c.setup(home.settings, home.scenario);
    const auto result = home.run();
    home.settings = settings;
    home.scenario = scenario;

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    Lines expected = Lines{"Trying domain:  AD-1", "Instance created"} + kEverySent;
    const Lines got = result.logLines();
    ASSERT_EQ(got.size(), expected.size()) << result.standardError;
    if (!c.failure.empty()) {
      const size_t at = 2 + (std::ranges::find(operations, c.operation) - std::begin(operations));
      EXPECT_TRUE(c.exact ? got[at] == c.failure : got[at].starts_with(c.failure)) << got[at];
      expected[at] = got[at];
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(home.requestsOf(c.operation).size(), c.requests);
    expectEachChannelGot(home, {kSuccess}, c.failure.empty() ? "" : c.operation);
  }
}

}  // namespace
}  // namespace oci
