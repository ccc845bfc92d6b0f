/*
 * Runs handleSuccess and handleFailure against a scripted transport and a captured log, then
 * checks which lines were written and how many requests were posted. Each test builds its own
 * clock, sleeper, sink, logger and transport, queues the transport's answers, fills a Config and
 * only then calls notifiersFor, which takes all of these. The handlers come last, so answers and
 * settings must be in place before them. The sink and the transport hold what the assertions read
 * afterwards.
 */
#include "notify/outcome.h"

#include <gtest/gtest.h>

#include "notify/channels.h"
#include "notify/ntfy.h"
#include "support/fakes.h"
#include "support/local_zone.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

// The 401 answer in NeverLogTheToken spells this value out in its body. Change both together, or
// that script no longer offers the log a token to leak.
constexpr std::string_view kToken = "tk_s3cret";

TEST(OutcomeHandlers, LogTheOutcomeThenTheNotificationsFate) {
  struct Case {
    std::string_view name;
    bool enabled;
    bool success;
    // Queues the answers the transport will give. The disabled case queues none, because no
    // request is expected.
    std::function<void(testing::ScriptedTransport&)> script;
    // Expected lines without time stamp and line end, which the check below adds.
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"off: only the outcome", false, true, [](auto&) {}, {"Instance created"}},
      {"sent",
       true,
       true,
       [](auto& t) { t.answer(200); },
       {"Instance created", "NTFY notification sent successfully"}},
      {"failure outcome, sent",
       true,
       false,
       [](auto& t) { t.answer(200); },
       {"Failed to create instance", "NTFY notification sent successfully"}},
      {"refused with 201",
       true,
       true,
       [](auto& t) { t.answer(201); },
       {"Instance created", "Failed to send NTFY notification: ntfy server returned status 201"}},
      {"unreachable",
       true,
       false,
       [](auto& t) { t.refuse("Post \"https://n/t\": timed out"); },
       {"Failed to create instance",
        "Failed to send NTFY notification: failed to send ntfy notification: "
        "Post \"https://n/t\": timed out"}},
  };
  for (const auto& c : cases) {
    // The expected lines hold a literal time of day, so the zone is fixed to keep the machine's
    // own zone from shifting it.
    const testing::LocalZone zone("UTC0");
    testing::FakeClock clock;
    testing::FakeSleeper sleeper{clock};
    testing::CapturingSink sink;
    Logger logger(clock, sink);
    testing::ScriptedTransport transport;
    c.script(transport);
    Config cfg;
    // NTFYNotifyFailures keeps its default here. The failure rows still expect one request, so
    // they also depend on that default letting failure notices through.
    cfg.NTFYEnabled = c.enabled;
    cfg.NTFYServer = "https://n";
    cfg.NTFYTopic = "t";
    cfg.NTFYToken = kToken;
    const Notifiers notifiers = notifiersFor(cfg, transport, clock, sleeper, logger);
    if (c.success) {
      handleSuccess(cfg, notifiers, logger);
    } else {
      handleFailure(cfg, notifiers, logger);
    }
    std::vector<std::string> expected;
    // "Instance created" becomes "2025/01/31 09:42:05 Instance created\n", one entry for each
    // write to the sink.
    for (const auto& line : c.lines) expected.push_back("2025/01/31 09:42:05 " + line + "\n");
    // The whole list is compared, so an extra, missing or swapped line fails: the outcome has to
    // stand before the fate of its notification.
    EXPECT_EQ(sink.writes, expected) << c.name;
    // The 201 and unreachable rows also expect exactly one request, which pins down that neither
    // is tried again.
    EXPECT_EQ(transport.requests.size(), c.enabled ? 1u : 0u) << c.name;
  }
}

// Without failure notices the failure line stays and nothing is posted; success still is.
TEST(OutcomeHandlers, FailureNoticesOffLeaveTheLineAndTheSuccessNotice) {
  const testing::LocalZone zone("UTC0");
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::CapturingSink sink;
  Logger logger(clock, sink);
  testing::ScriptedTransport transport;
  // One answer for two handler calls, since the failure is expected to use none.
  transport.answer(200);
  Config cfg;
  cfg.NTFYEnabled = true;
  cfg.NTFYServer = "https://n";
  cfg.NTFYTopic = "t";
  cfg.NTFYNotifyFailures = false;
  const Notifiers notifiers = notifiersFor(cfg, transport, clock, sleeper, logger);
  // The failure goes first, so the empty request list shows that it posted nothing, and the single
  // request counted later can only come from the success.
  handleFailure(cfg, notifiers, logger);
  EXPECT_TRUE(transport.requests.empty());
  handleSuccess(cfg, notifiers, logger);
  // Stops the test here if the count is wrong, because the next line indexes the first request.
  ASSERT_EQ(transport.requests.size(), 1u);
  // Built from the success message, so a delayed failure notice would not match even though the
  // count is right.
  EXPECT_EQ(transport.requests[0].body, ntfyBody(outcomeMessage(cfg, true)));
  EXPECT_EQ(sink.writes, (std::vector<std::string>{
                             "2025/01/31 09:42:05 Failed to create instance\n",
                             "2025/01/31 09:42:05 Instance created\n",
                             "2025/01/31 09:42:05 NTFY notification sent successfully\n"}));
}

// NTFY_NOTIFY_FAILURES governs every channel, not ntfy alone.
TEST(OutcomeHandlers, FailureNoticesOffHoldBackEveryChannel) {
  const testing::LocalZone zone("UTC0");
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::CapturingSink sink;
  Logger logger(clock, sink);
  testing::ScriptedTransport transport;
  // A 204 is expected to count as sent on this channel, while the ntfy table above expects even a
  // 201 to be reported as a failure.
  transport.answer(204);
  Config cfg;
  // Only Discord is configured and ntfy's own fields stay at their defaults, so the single request
  // expected below has to be Discord's.
  cfg.DiscordWebhookURL = "https://discord.example/api/webhooks/1/x";
  cfg.NTFYNotifyFailures = false;
  // The second argument is the outcome: false for a failure, which is held back, and true for a
  // success, which still goes.
  EXPECT_FALSE(notificationGoes(cfg, false));
  EXPECT_TRUE(notificationGoes(cfg, true));
  const Notifiers notifiers = notifiersFor(cfg, transport, clock, sleeper, logger);
  handleFailure(cfg, notifiers, logger);
  EXPECT_TRUE(transport.requests.empty());
  handleSuccess(cfg, notifiers, logger);
  EXPECT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(sink.writes.back(), "2025/01/31 09:42:05 Discord notification sent successfully\n");
}

// Each script steers the sender to a different ending, and the log is searched for the token after
// each. Two further checks keep a pass from being empty: something was logged, and the first
// request did carry the header.
TEST(OutcomeHandlers, NeverLogTheToken) {
  // The token in every place a careless text could pick it up from: the header, a redirect,
  // a transport error about the request.
  const std::function<void(testing::ScriptedTransport&)> scripts[] = {
      [](auto& t) { t.answer(200); },
      [](auto& t) { t.answer(401, "bad token tk_s3cret"); },
      [](auto& t) { t.refuse("Post \"https://n/t\": Connection refused"); },
      [](auto& t) {
        // The target is another host, so by the rules of redirectedRequest the token is dropped at
        // the first hop. That is why the header is looked for in request 0 only.
        for (int i = 0; i < 11; ++i) t.answer(307, "", {{"Location", "https://other/x"}});
      },
      [](auto& t) {
        // A scheme other than http or https makes httpOrigin refuse the target, which takes the
        // sender through its bad-redirect error text.
        t.answer(302, "", {{"Location", "gopher://n/x"}});
      },
  };
  for (const auto& script : scripts) {
    testing::FakeClock clock;
    testing::FakeSleeper sleeper{clock};
    testing::CapturingSink sink;
    Logger logger(clock, sink);
    testing::ScriptedTransport transport;
    script(transport);
    Config cfg;
    cfg.NTFYEnabled = true;
    cfg.NTFYServer = "https://n";
    cfg.NTFYTopic = "t";
    cfg.NTFYToken = kToken;
    handleSuccess(cfg, notifiersFor(cfg, transport, clock, sleeper, logger), logger);
    // An empty log would pass the token search without proving anything.
    ASSERT_FALSE(sink.writes.empty());
    EXPECT_EQ(sink.all().find(kToken), std::string::npos) << sink.all();
    EXPECT_NE(findHeader(transport.requests.at(0).headers, "Authorization"), std::nullopt);
  }
}

// notificationGoes says exactly when an outcome is posted: the heartbeat relies on it to know
// whether a failure notice will carry its facts.
TEST(NotificationGoes, AgreesWithWhatIsPosted) {
  struct Case {
    bool enabled;
    std::string_view topic;
    bool notifyFailures;
    bool success;
    bool goes;
  };
  // The rows show each condition at work: switching failure notices off stops a failure but not a
  // success, while a disabled ntfy stops both outcomes and an empty topic stops a failure.
  const Case cases[] = {
      {true, "alerts", true, false, true}, {true, "alerts", false, false, false},
      {true, "alerts", false, true, true}, {false, "alerts", true, false, false},
      {true, "", true, false, false},      {false, "alerts", true, true, false},
  };
  for (const auto& c : cases) {
    testing::FakeClock clock;
    testing::FakeSleeper sleeper{clock};
    testing::CapturingSink sink;
    Logger logger(clock, sink);
    testing::ScriptedTransport transport;
    // Queued for the rows that expect no request as well, so a notice posted by mistake gets a
    // normal answer and shows up in the count.
    transport.answer(200);
    Config cfg;
    cfg.NTFYEnabled = c.enabled;
    cfg.NTFYServer = "https://n";
    cfg.NTFYTopic = c.topic;
    cfg.NTFYNotifyFailures = c.notifyFailures;
    // The same expected value is held against the prediction here and against the real number of
    // requests below, so the two cannot drift apart unnoticed.
    EXPECT_EQ(notificationGoes(cfg, c.success), c.goes);
    const Notifiers notifiers = notifiersFor(cfg, transport, clock, sleeper, logger);
    if (c.success) {
      handleSuccess(cfg, notifiers, logger);
    } else {
      handleFailure(cfg, notifiers, logger);
    }
    EXPECT_EQ(transport.requests.size(), c.goes ? 1u : 0u)
        << c.enabled << " " << c.topic << " " << c.notifyFailures << " " << c.success;
  }
}

}  // namespace
}  // namespace oci
