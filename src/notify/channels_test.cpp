// The channels beside ntfy, as the launcher uses them: chosen by notifiersFor, posting through
// postToEach against a scripted transport, waiting in fake time.
#include "notify/channels.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notify/discord.h"
#include "notify/ntfy.h"
#include "notify/slack.h"
#include "notify/telegram.h"
#include "support/fakes.h"
#include "support/local_zone.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Tables below spell out parts of these values again, such as "42/d1scord" and "T0/B0/s1ack", so a
// change here has to be made there too.
constexpr std::string_view kToken = "123456:AAE-t0ken";
constexpr std::string_view kDiscordUrl = "https://discord.com/api/webhooks/42/d1scord";
constexpr std::string_view kSlackUrl = "https://hooks.slack.com/services/T0/B0/s1ack";

// Names the channel a test row is about; ntfy is left out, as it is set up by hand in the one test
// that needs it.
enum class Channel { kTelegram, kDiscord, kSlack };

// Settings that turn on exactly one channel, so that the requests a test counts all come from that
// one.
Config channelConfig(Channel channel) {
  Config cfg;
  switch (channel) {
    case Channel::kTelegram:
      cfg.TelegramBotToken = kToken;
      // A numeric id, expected in the request as a JSON number; the channel name used further down
      // is expected as a string.
      cfg.TelegramChatID = "-1001234567890";
      break;
    case Channel::kDiscord:
      cfg.DiscordWebhookURL = kDiscordUrl;
      break;
    case Channel::kSlack:
      cfg.SlackWebhookURL = kSlackUrl;
      break;
  }
  return cfg;
}

// Holds what the channels treat differently: a heading mark, bold marks, a list item, and the
// angle brackets and ampersand that Slack needs escaped.
const Message kMessage{"## \u2705 Done <now> & then", "**Region**: r\n- OCPUs: 4.0", "cloud", 3};

// All that a post borrows. The sleeper and the logger are made from the clock and the sink, so
// those must be declared before them. Table rows make a fresh one each, so that its log, sleeps
// and requests belong to that row alone.
struct Harness {
  testing::LocalZone zone{"UTC0"};
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::CapturingSink sink;
  Logger logger{clock, sink};
  testing::ScriptedTransport transport;

  // The notifiers live for this one call, while the transport, clock, sleeper and logger they
  // refer to belong to the harness and outlive them.
  void post(const Config& cfg, const Message& message = kMessage) {
    postToEach(notifiersFor(cfg, transport, clock, sleeper, logger), message, logger);
  }
  std::string log() const { return sink.all(); }
};

TEST(Channels, EachIsOnByItsOwnSettingsAndPostsInOrder) {
  Config all = channelConfig(Channel::kTelegram);
  all.DiscordWebhookURL = kDiscordUrl;
  all.SlackWebhookURL = kSlackUrl;
  all.NTFYEnabled = true;
  all.NTFYServer = "https://ntfy.example";
  all.NTFYTopic = "alerts";
  Harness h;
  // Answers are used up in the order they are queued, so these follow the channel order: ntfy,
  // Telegram, Discord, Slack. Telegram's needs "ok": true in its body to count as sent, while
  // Discord's 204 has no body at all.
  h.transport.answer(200);
  h.transport.answer(200, R"({"ok":true,"result":{}})");
  h.transport.answer(204);
  h.transport.answer(200, "ok");
  EXPECT_TRUE(notificationsOn(all));
  h.post(all);
  ASSERT_EQ(h.transport.requests.size(), 4u);
  EXPECT_EQ(h.transport.requests[0].url, "https://ntfy.example/alerts");
  EXPECT_EQ(h.transport.requests[1].url, telegramSendUrl(kToken));
  EXPECT_EQ(h.transport.requests[2].url, kDiscordUrl);
  EXPECT_EQ(h.transport.requests[3].url, kSlackUrl);
  EXPECT_EQ(h.log(),
            "2025/01/31 09:42:05 NTFY notification sent successfully\n"
            "2025/01/31 09:42:05 Telegram notification sent successfully\n"
            "2025/01/31 09:42:05 Discord notification sent successfully\n"
            "2025/01/31 09:42:05 Slack notification sent successfully\n");

  // A token without a chat id (a record the settings check did not see) turns nothing on.
  Config half;
  half.TelegramBotToken = kToken;
  EXPECT_FALSE(notificationsOn(half));
  EXPECT_FALSE(notificationsOn(Config{}));
  Harness none;
  none.post(half);
  EXPECT_TRUE(none.transport.requests.empty());
}

TEST(Channels, SendTheirOwnRequests) {
  // Priority 1 is what makes Telegram's request carry "disable_notification"; kMessage, with
  // priority 3, is expected to go without that member.
  const Message quiet{"## \u23F3 Still", "**A**: 1", "cloud,oci,heartbeat", 1};
  struct Case {
    std::string_view name;
    Config cfg;
    Message message;
    std::string_view url;
    std::string_view body;
  };
  Config named = channelConfig(Channel::kTelegram);
  named.TelegramChatID = "@my_channel";
  // Telegram and Slack get plain text: the heading and bold marks go, "- " turns into a bullet,
  // and a blank line parts title and body. Discord keeps the Markdown, with a single line break
  // after the title. Slack alone has its control characters replaced by entities, and only after
  // that does the JSON escaping apply.
  const Case cases[] = {
      {"telegram, plain text", channelConfig(Channel::kTelegram), kMessage,
       "https://api.telegram.org/bot123456:AAE-t0ken/sendMessage",
       R"({"chat_id":-1001234567890,"text":"\u2705 Done \u003cnow\u003e \u0026 then\n\n)"
       R"(Region: r\n\u2022 OCPUs: 4.0"})"},
      {"telegram, a channel by name, priority 1 without a sound", named, quiet,
       "https://api.telegram.org/bot123456:AAE-t0ken/sendMessage",
       R"({"chat_id":"@my_channel","text":"\u23f3 Still\n\nA: 1","disable_notification":true})"},
      {"discord, its own Markdown", channelConfig(Channel::kDiscord), kMessage, kDiscordUrl,
       R"({"content":"## \u2705 Done \u003cnow\u003e \u0026 then\n**Region**: r\n- OCPUs: 4.0"})"},
      {"slack, plain", channelConfig(Channel::kSlack), quiet, kSlackUrl,
       R"({"text":"\u23f3 Still\n\nA: 1"})"},
      {"slack, with its three control characters escaped", channelConfig(Channel::kSlack), kMessage,
       kSlackUrl,
       R"({"text":"\u2705 Done \u0026lt;now\u0026gt; \u0026amp; then\n\nRegion: r\n)"
       R"(\u2022 OCPUs: 4.0"})"},
  };
  for (const auto& c : cases) {
    Harness h;
    // One answer suits all three channels: Telegram looks for the "ok" member, and the others go
    // by the status.
    h.transport.answer(200, R"({"ok":true})");
    h.post(c.cfg, c.message);
    ASSERT_EQ(h.transport.requests.size(), 1u) << c.name;
    const HttpRequest& sent = h.transport.requests[0];
    EXPECT_EQ(sent.method, "POST") << c.name;
    EXPECT_EQ(sent.url, c.url) << c.name;
    // The chat channels share ntfy's time limit.
    EXPECT_EQ(sent.timeout, kNtfyTimeLimit) << c.name;
    // Exactly one header: what authorizes the post is part of the URL, so no Authorization header
    // is expected.
    ASSERT_EQ(sent.headers.size(), 1u) << c.name;
    EXPECT_EQ(sent.headers[0].name, "Content-Type") << c.name;
    EXPECT_EQ(sent.headers[0].value, "application/json") << c.name;
    // JSON escapes are compared after decoding, so the test does not depend on letter case.
    EXPECT_EQ(nlohmann::json::parse(sent.body.value_or("")), nlohmann::json::parse(c.body))
        << c.name;
  }
}

// What each service answers, and what becomes of the message.
TEST(Channels, JudgeTheAnswersAndWaitOutOnlyAShort429) {
  // `answers` are served one per request, so their number is also the number of requests expected.
  // `sleeps` lists the waits between them and is empty where no retry may happen.
  struct Case {
    std::string_view name;
    Channel channel;
    std::vector<HttpResponse> answers;
    std::string_view line;  // after the time stamp
    std::vector<milliseconds> sleeps;
  };
  const auto r = [](int status, std::string body = "", std::vector<HttpHeader> headers = {}) {
    return testing::httpResponse(status, std::move(body), std::move(headers));
  };
  // Telegram states its wait in the body, in seconds under "parameters"; 3 is short enough to wait
  // out, 30 is not.
  const std::string tooMany =
      R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 3",)"
      R"("parameters":{"retry_after":3}})";
  const std::string tooManyLong =
      R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 30",)"
      R"("parameters":{"retry_after":30}})";
  // The Slack rows mark the bound: 5 seconds are waited out, 6 are not. There is one retry at
  // most, so a second 429 is a failure. In Discord's fractional row the body's 0.4605 seconds win
  // over the header's 1 and are rounded up to 461 ms. A Retry-After given as a date leads to no
  // retry, and a redirect is a failure whose target is not called.
  const Case cases[] = {
      {"telegram ok",
       Channel::kTelegram,
       {r(200, R"({"ok":true,"result":{"message_id":7}})")},
       "Telegram notification sent successfully",
       {}},
      {"telegram 200 not ok",
       Channel::kTelegram,
       {r(200, R"({"ok":false})")},
       R"(Failed to send Telegram notification: Telegram returned status 200 without "ok": true)",
       {}},
      {"telegram 200 not JSON",
       Channel::kTelegram,
       {r(200, "<html>")},
       "Failed to send Telegram notification: Telegram returned status 200 with an unreadable "
       "answer: ",
       {}},
      {"telegram 401",
       Channel::kTelegram,
       {r(401, R"({"ok":false,"error_code":401,"description":"Unauthorized"})")},
       R"(Failed to send Telegram notification: Telegram returned status 401: "Unauthorized")",
       {}},
      {"telegram 400 with a quote and a line break",
       Channel::kTelegram,
       {r(400, R"({"ok":false,"description":"Bad Request: chat \"x\"\nnot found"})")},
       R"(Failed to send Telegram notification: Telegram returned status 400: )"
       R"("Bad Request: chat \"x\"\nnot found")",
       {}},
      {"telegram 404 without JSON",
       Channel::kTelegram,
       {r(404, "<html>not found</html>")},
       "Failed to send Telegram notification: Telegram returned status 404",
       {}},
      {"telegram 302 not followed",
       Channel::kTelegram,
       {r(302, "", {{"Location", "https://elsewhere.example/"}})},
       "Failed to send Telegram notification: Telegram returned status 302 (a redirect, not "
       "followed)",
       {}},
      {"telegram 429 short, then ok",
       Channel::kTelegram,
       {r(429, tooMany), r(200, R"({"ok":true})")},
       "Telegram notification sent successfully",
       {seconds(3)}},
      {"telegram 429 short twice",
       Channel::kTelegram,
       {r(429, tooMany), r(429, tooMany)},
       R"(Failed to send Telegram notification: Telegram returned status 429: )"
       R"("Too Many Requests: retry after 3")",
       {seconds(3)}},
      {"telegram 429 long",
       Channel::kTelegram,
       {r(429, tooManyLong)},
       R"(Failed to send Telegram notification: Telegram returned status 429: )"
       R"("Too Many Requests: retry after 30")",
       {}},
      {"discord 204", Channel::kDiscord, {r(204)}, "Discord notification sent successfully", {}},
      {"discord 200 (wait=true)",
       Channel::kDiscord,
       {r(200, R"({"id":"1"})")},
       "Discord notification sent successfully",
       {}},
      {"discord 404",
       Channel::kDiscord,
       {r(404, R"({"message": "Unknown Webhook", "code": 10015})")},
       R"(Failed to send Discord notification: Discord returned status 404: "Unknown Webhook")",
       {}},
      {"discord 503",
       Channel::kDiscord,
       {r(503, "upstream connect error")},
       "Failed to send Discord notification: Discord returned status 503",
       {}},
      {"discord 301 not followed",
       Channel::kDiscord,
       {r(301, "", {{"Location", "https://discord.com/x"}})},
       "Failed to send Discord notification: Discord returned status 301 (a redirect, not "
       "followed)",
       {}},
      {"discord 429 fractional",
       Channel::kDiscord,
       {r(429, R"({"message":"You are being rate limited.","retry_after":0.4605,"global":false})",
          {{"Retry-After", "1"}}),
        r(204)},
       "Discord notification sent successfully",
       {milliseconds(461)}},
      {"discord 429 header only",
       Channel::kDiscord,
       {r(429, "slow down", {{"Retry-After", "2"}}), r(204)},
       "Discord notification sent successfully",
       {seconds(2)}},
      {"discord 429 long",
       Channel::kDiscord,
       {r(429, R"({"message":"You are being rate limited.","retry_after":64.5})")},
       R"(Failed to send Discord notification: Discord returned status 429: )"
       R"("You are being rate limited.")",
       {}},
      {"slack 200", Channel::kSlack, {r(200, "ok")}, "Slack notification sent successfully", {}},
      {"slack 202", Channel::kSlack, {r(202)}, "Slack notification sent successfully", {}},
      {"slack 403",
       Channel::kSlack,
       {r(403, "invalid_token")},
       "Failed to send Slack notification: the Slack webhook returned status 403",
       {}},
      {"slack 308 not followed",
       Channel::kSlack,
       {r(308, "", {{"Location", "https://x.example/"}})},
       "Failed to send Slack notification: the Slack webhook returned status 308 (a redirect, not "
       "followed)",
       {}},
      {"slack 429 short",
       Channel::kSlack,
       {r(429, "", {{"Retry-After", "5"}}), r(200, "ok")},
       "Slack notification sent successfully",
       {seconds(5)}},
      {"slack 429 just too long",
       Channel::kSlack,
       {r(429, "", {{"Retry-After", "6"}})},
       "Failed to send Slack notification: the Slack webhook returned status 429",
       {}},
      {"slack 429 as a date",
       Channel::kSlack,
       {r(429, "", {{"Retry-After", "Fri, 31 Jan 2025 09:43:00 GMT"}})},
       "Failed to send Slack notification: the Slack webhook returned status 429",
       {}},
  };
  for (const auto& c : cases) {
    Harness h;
    for (const HttpResponse& answer : c.answers) h.transport.script.emplace_back(answer);
    h.post(channelConfig(c.channel));
    // Fewer requests than answers would mean a missing retry, more would mean one too many.
    EXPECT_EQ(h.transport.requests.size(), c.answers.size()) << c.name;
    const std::string log = h.log();
    // Past the 20 characters of the time stamp only the start is compared, because the line for an
    // unreadable answer goes on with a reason that the row does not spell out.
    EXPECT_TRUE(log.substr(20).starts_with(c.line)) << c.name << "\n" << log;
    // The first line break must be the last character. The Telegram 400 row has a line break
    // inside the service's own text, which must come out escaped rather than split the log line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << c.name << ": one line";
    std::vector<milliseconds> slept;
    for (const auto sleep : h.sleeper.sleeps) {
      // The cast drops fractions, so a sleep of 460.5 ms would show here as 460 and fail the row
      // that expects 461.
      slept.push_back(std::chrono::duration_cast<milliseconds>(sleep));
    }
    EXPECT_EQ(slept, c.sleeps) << c.name;
    if (c.sleeps.size() == 1 && c.answers.size() == 2) {
      // The retry has to repeat the message unchanged.
      EXPECT_EQ(h.transport.requests[0].body, h.transport.requests[1].body) << c.name;
    }
  }
}

// The token and the webhook URLs are secrets: the transport's errors name the URL, and an
// answer may echo it back.
TEST(Channels, NoErrorOrLineHoldsTheSecret) {
  // `secret` is the part that must not show up in the log; `hiddenUrl` is how the same URL may
  // appear there.
  struct Case {
    Channel channel;
    std::string_view url;
    std::string_view secret;
    std::string_view hiddenUrl;
  };
  const Case cases[] = {
      {Channel::kTelegram, "https://api.telegram.org/bot123456:AAE-t0ken/sendMessage", kToken,
       "https://api.telegram.org/bot<hidden>/sendMessage"},
      {Channel::kDiscord, kDiscordUrl, "42/d1scord", "https://discord.com/api/webhooks/<hidden>"},
      {Channel::kSlack, kSlackUrl, "T0/B0/s1ack", "https://hooks.slack.com/<hidden>"},
  };
  for (const auto& c : cases) {
    const std::string url(c.url);
    // Puts the URL under both "description" and "message", the members from which Telegram's and
    // Discord's error texts come, so that one body serves every channel.
    const std::string echo =
        R"({"ok":false,"description":"no such )" + url + R"(","message":"no such )" + url + R"("})";
    // The ways a URL could get into the log, in turn: a transport error that names it, error
    // bodies that echo it, an answer that is not valid JSON, and a failure after a 429. The
    // lambdas capture this round's variables by reference and are run before the round ends.
    const std::vector<std::function<void(testing::ScriptedTransport&)>> scripts = {
        [&](auto& t) { t.refuse("POST \"" + url + "\": Could not resolve host: x"); },
        [&](auto& t) { t.answer(404, echo); },
        [&](auto& t) { t.answer(401, echo); },
        [&](auto& t) {
          // The string is never closed, so parsing fails, and a parser's message may quote the
          // text it had read. Telegram's body is examined on a 200 as well; the other channels
          // would take a 200 as success, so they get a 400.
          t.answer(c.channel == Channel::kTelegram ? 200 : 400, "{\"ok\": \"" + url);
        },
        [&](auto& t) {
          // Where the header is honoured, as the rows for Discord and Slack above show, a wait of
          // 1 second leads to a second request, and its refusal consists of nothing but the URL.
          t.answer(429, echo, {{"Retry-After", "1"}});
          t.refuse(url);
        },
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
      Harness h;
      scripts[i](h.transport);
      h.post(channelConfig(c.channel));
      const std::string log = h.log();
      // Without this check a script that ended in success, or logged nothing, would pass the next
      // one for the wrong reason.
      EXPECT_NE(log.find("Failed to send"), std::string::npos) << c.url << " #" << i << log;
      EXPECT_EQ(log.find(c.secret), std::string::npos) << c.url << " #" << i << "\n" << log;
      // Asked of the refusal alone: its line is expected to keep the URL with the secret part
      // replaced, so that the reader still sees which service failed. The other scripts need only
      // keep the secret out.
      if (i == 0) {
        EXPECT_NE(log.find(c.hiddenUrl), std::string::npos) << log;
      }
    }
  }
  // The functions the setup check calls return the same hidden errors.
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::ScriptedTransport transport;
  // Goes past the notifier and its logger, so the secret must already be gone from the error that
  // the function returns, not just from the log line.
  transport.refuse("POST \"" + telegramSendUrl(kToken) + "\": timed out");
  const Status posted =
      postTelegramMessage(channelConfig(Channel::kTelegram), kMessage, transport, sleeper);
  ASSERT_FALSE(posted.has_value());
  EXPECT_EQ(posted.error().message(),
            "failed to send Telegram message: POST \"https://api.telegram.org/bot<hidden>/"
            "sendMessage\": timed out");
}

// A long message is cut to the service's length, each counting its own way; a huge error text
// from a service is cut too.
TEST(Channels, CutToTheServicesLength) {
  std::string body;
  // 3,000 faces are 6,000 UTF-16 units and 3,000 code points, which is over Telegram's limit of
  // 4,096 units as well as Discord's of 2,000 characters.
  for (int i = 0; i < 3000; ++i) body += "\U0001F600";  // two UTF-16 units each
  const Message longMessage{"## T", body, "", 3};
  struct Case {
    Channel channel;
    std::string_view member;
    size_t codePoints;  // with the ellipsis
  };
  const Case cases[] = {
      // "T\n\n" (3 units), 2,046 faces (4,092 units) and "…" make 4,096 UTF-16 units.
      {Channel::kTelegram, "text", 3 + 2046 + 1},
      // "## T\n", 1,994 faces and "…" make 2,000 characters.
      {Channel::kDiscord, "content", 5 + 1994 + 1},
  };
  for (const auto& c : cases) {
    Harness h;
    h.transport.answer(200, R"({"ok":true})");
    h.post(channelConfig(c.channel), longMessage);
    ASSERT_EQ(h.transport.requests.size(), 1u);
    const auto sent = nlohmann::json::parse(h.transport.requests[0].body.value_or(""));
    const std::string text = sent[std::string(c.member)].get<std::string>();
    // The last face must be whole: a cut between the two halves of its surrogate pair, or inside
    // its UTF-8 bytes, would not end this way.
    EXPECT_TRUE(text.ends_with("\U0001F600\u2026")) << c.member;
    size_t codePoints = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives one
    // per code point: a face is the four bytes F0 9F 98 80, and only F0 counts.
    for (const char byte : text) codePoints += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    EXPECT_EQ(codePoints, c.codePoints) << c.member;
  }

  Harness h;
  // An error text of 100,000 characters, to show that what a service sends back cannot flood the
  // log.
  h.transport.answer(400, R"({"ok":false,"description":")" + std::string(100'000, 'x') + "\"}");
  h.post(channelConfig(Channel::kTelegram));
  EXPECT_LT(h.log().size(), 500u);
  // The ellipsis stands before the closing quote, so the text is cut inside its quotes and the
  // line still ends properly.
  EXPECT_NE(h.log().find("x\u2026\""), std::string::npos);
}

}  // namespace
}  // namespace oci
