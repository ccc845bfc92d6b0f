#include "launcher/heartbeat.h"

#include <gtest/gtest.h>

#include "notify/ntfy.h"
#include "support/fake_services.h"
#include "support/local_zone.h"

namespace oci {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using Kind = AttemptEnd::Kind;

const AttemptEnd kFull{Kind::kAllDomainsFull, std::nullopt};
// When the fake clock's run starts, as the heartbeat reports it.
const auto kStarted = std::chrono::system_clock::time_point(testing::FakeClock::kDefaultWall);

Config heartbeatSettings(int64_t everyHours) {
  Config cfg;
  cfg.Region = "eu-frankfurt-1";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  cfg.NTFYEnabled = true;
  cfg.NTFYServer = "https://ntfy.example";
  cfg.NTFYTopic = "alerts";
  cfg.NTFYPriority = 4;
  cfg.NTFYHeartbeatHours = everyHours;
  return cfg;
}

TEST(HeartbeatMessage, TellsAttemptsStartLastEndAndWhatIsWanted) {
  const testing::LocalZone zone("UTC0");
  EXPECT_EQ(ntfyBody(heartbeatMessage(heartbeatSettings(1), 12, kStarted, kFull)),
            "## \xE2\x8F\xB3 OCI Launcher Still Trying\n\n"
            "**Attempts**: 12 since 2025/01/31 09:42:05\n"
            "**Last attempt**: out of host capacity in every availability domain\n"
            "**Region**: eu-frankfurt-1\n"
            "**Shape**: VM.Standard.A1.Flex\n\n"
            "**Specifications:**\n"
            "- OCPUs: 4.0\n"
            "- Memory: 24.0 GB");
}

TEST(HeartbeatMessage, SaysHowTheLastAttemptEnded) {
  const auto failed = [](CloudCall call, std::optional<std::string> status, std::string code) {
    return AttemptEnd{Kind::kOtherError, FailedCall{call, std::move(status), std::move(code)}};
  };
  struct Case {
    AttemptEnd end;
    std::string_view text;
  };
  const Case cases[] = {
      {kFull, "out of host capacity in every availability domain"},
      {{Kind::kCensusLimit, std::nullopt},
       "instance limit reached (OCI_MAX_INSTANCES), nothing launched"},
      {failed(CloudCall::kListAvailabilityDomains, "404 Not Found", "NotAuthorizedOrNotFound"),
       "another error listing availability domains: HTTP 404 Not Found (NotAuthorizedOrNotFound)"},
      {failed(CloudCall::kListInstances, "429 Too Many Requests", "TooManyRequests"),
       "another error listing instances: HTTP 429 Too Many Requests (TooManyRequests)"},
      {failed(CloudCall::kLaunchInstance, "404 Not Found", "NotAuthorizedOrNotFound"),
       "another error launching an instance: HTTP 404 Not Found (NotAuthorizedOrNotFound)"},
      // A success status whose body did not decode: no code to tell.
      {failed(CloudCall::kListInstances, "200 OK", ""),
       "another error listing instances: HTTP 200 OK (see the log)"},
      {failed(CloudCall::kListAvailabilityDomains, std::nullopt, ""),
       "another error listing availability domains: no answer (see the log)"},
      {failed(CloudCall::kLaunchInstance, std::nullopt, ""),
       "another error launching an instance: no answer (see the log)"},
      {{Kind::kOtherError, std::nullopt}, "another error preparing the attempt (see the log)"},
      {{Kind::kCreated, std::nullopt}, "instance created"},
      {{Kind::kCreated, std::nullopt, {}, true}, "instance created and running"},
      {{Kind::kTerminatedAfterLaunch, std::nullopt}, "instance created, then terminated by OCI"},
      {{Kind::kAllowanceWithheld, std::nullopt, "Always Free guard: launch withheld: …"},
       "launch withheld: it would pass the Always Free allowance (OCI_ALWAYS_FREE_ONLY)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeEnd(c.end), c.text);
}

// A periodic run in fake time: attempts every `period`, each lasting `lasts`, recorded and
// followed by the heartbeat check, as the schedule does it.
class HeartbeatTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  // Runs `count` failed attempts, the k-th ending `lasts` after k × period, the last reports
  // repeating; returns how many messages had gone after each attempt.
  std::vector<size_t> run(int count, minutes period, const std::vector<AttemptReport>& reports,
                          seconds lasts = seconds(40)) {
    std::vector<size_t> sentAfter;
    for (int i = 0; i < count; ++i) {
      clock.advance(i == 0 ? period + lasts : period);
      heartbeat.record(reports[std::min<size_t>(i, reports.size() - 1)]);
      heartbeat.sendIfDue(transport, sleeper, logger);
      sentAfter.push_back(transport.requests.size());
    }
    return sentAfter;
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& w : sink.writes) lines.push_back(w.substr(20));
    return lines;
  }

  testing::LocalZone zone{"UTC0"};
  Heartbeat heartbeat{clock};
};

// -t 20 with a heartbeat every hour: the attempts at 1:00 and 2:00 are followed by one each; the
// start and the attempts in between by none.
TEST_F(HeartbeatTest, FirstComesAFullPeriodAfterTheStartThenOneEachPeriod) {
  for (int i = 0; i < 2; ++i) transport.answer(200);
  const std::vector<size_t> sentAfter =
      run(7, minutes(20), {AttemptReport{kFull, heartbeatSettings(1)}});
  EXPECT_EQ(sentAfter, (std::vector<size_t>{0, 0, 1, 1, 1, 2, 2}));

  ASSERT_EQ(transport.requests.size(), 2u);
  const HttpRequest& first = transport.requests[0];
  EXPECT_EQ(first.url, "https://ntfy.example/alerts");
  EXPECT_EQ(first.body, ntfyBody(heartbeatMessage(heartbeatSettings(1), 3, kStarted, kFull)));
  EXPECT_EQ(findHeader(first.headers, "Priority"), "1") << "not the settings' 4";
  EXPECT_EQ(findHeader(first.headers, "Tags"), "cloud,oci,heartbeat");
  EXPECT_EQ(transport.requests[1].body,
            ntfyBody(heartbeatMessage(heartbeatSettings(1), 6, kStarted, kFull)));
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"Still trying after 3 attempts since 2025/01/31 09:42:05\n",
                                      "NTFY notification sent successfully\n",
                                      "Still trying after 6 attempts since 2025/01/31 09:42:05\n",
                                      "NTFY notification sent successfully\n"}));
}

// An attempt that ends past several points (or a period longer than the heartbeat's) gives
// one heartbeat, and the grid stays where it was.
TEST_F(HeartbeatTest, PassedPointsGiveOneHeartbeatAndTheGridStays) {
  for (int i = 0; i < 3; ++i) transport.answer(200);
  const std::vector<size_t> sentAfter =
      run(3, minutes(150), {AttemptReport{kFull, heartbeatSettings(1)}});
  // 2:30 (points 1 and 2 passed), 5:00 (3, 4, 5), 7:30 (6, 7).
  EXPECT_EQ(sentAfter, (std::vector<size_t>{1, 2, 3}));

  // Points 6 and 7 were dealt with at 7:30: the next heartbeat waits for point 8, at 8:00.
  transport.answer(200);
  clock.advance(minutes(29) + seconds(19));  // 7:59:59
  heartbeat.record({kFull, heartbeatSettings(1)});
  heartbeat.sendIfDue(transport, sleeper, logger);
  EXPECT_EQ(transport.requests.size(), 3u);
  clock.advance(seconds(1));
  heartbeat.record({kFull, heartbeatSettings(1)});
  heartbeat.sendIfDue(transport, sleeper, logger);
  EXPECT_EQ(transport.requests.size(), 4u);
}

// The heartbeat goes to every channel that is on, ntfy or not, and to Telegram without a sound.
TEST_F(HeartbeatTest, GoesToTheOtherChannelsTooTelegramSilently) {
  Config telegramOnly = heartbeatSettings(1);
  telegramOnly.NTFYEnabled = false;
  telegramOnly.TelegramBotToken = "123:abc";
  telegramOnly.TelegramChatID = "42";
  transport.answer(200, R"({"ok":true})");
  run(3, minutes(20), {AttemptReport{kFull, telegramOnly}});
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].url, "https://api.telegram.org/bot123:abc/sendMessage");
  EXPECT_NE(transport.requests[0].body->find(R"("disable_notification":true)"), std::string::npos);
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{"Still trying after 3 attempts since 2025/01/31 09:42:05\n",
                                      "Telegram notification sent successfully\n"}));
}

TEST_F(HeartbeatTest, ReportsTheLastAttemptAndTheLatestSettingsThatLoaded) {
  transport.answer(200);
  Config renamed = heartbeatSettings(1);
  renamed.Shape = "VM.Standard.E4.Flex";
  run(3, minutes(20),
      {AttemptReport{kFull, heartbeatSettings(1)}, AttemptReport{kFull, renamed},
       // The third attempt's settings did not load (say, .env went missing).
       AttemptReport{{Kind::kOtherError, std::nullopt}, std::nullopt}});
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].body,
            ntfyBody(heartbeatMessage(renamed, 3, kStarted,
                                      AttemptEnd{Kind::kOtherError, std::nullopt})));
}

TEST_F(HeartbeatTest, NothingGoesWhenOffOrSilent) {
  Config noTopic = heartbeatSettings(1);
  noTopic.NTFYTopic = "";
  Config disabled = heartbeatSettings(1);
  disabled.NTFYEnabled = false;
  const std::optional<Config> cases[] = {heartbeatSettings(0), noTopic, disabled, std::nullopt};
  for (const auto& settings : cases) {
    FakeServices fresh;
    Heartbeat quiet(fresh.clock);
    for (int i = 0; i < 5; ++i) {
      fresh.clock.advance(hours(1));
      quiet.record({kFull, settings});
      quiet.sendIfDue(fresh.transport, fresh.sleeper, fresh.logger);
    }
    EXPECT_TRUE(fresh.transport.requests.empty());
    EXPECT_TRUE(fresh.sink.writes.empty());
  }
}

// A heartbeat the server refuses is logged like any notification and is not sent again; the
// next one comes at the next point.
TEST_F(HeartbeatTest, FailedHeartbeatIsLoggedAndNotRepeated) {
  transport.answer(500);
  transport.answer(200);
  const std::vector<size_t> sentAfter =
      run(5, minutes(30), {AttemptReport{kFull, heartbeatSettings(1)}});
  EXPECT_EQ(sentAfter, (std::vector<size_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "Still trying after 2 attempts since 2025/01/31 09:42:05\n",
                            "Failed to send NTFY notification: ntfy server returned status 500\n",
                            "Still trying after 4 attempts since 2025/01/31 09:42:05\n",
                            "NTFY notification sent successfully\n"}));
}

// A failure notice is its attempt's one message: when it went without the heartbeat (no point
// had passed yet) and a point passes in the seconds before the check after that attempt, the
// heartbeat waits for the next attempt, and the grid stays where it was.
TEST_F(HeartbeatTest, APointPassingAfterAPlainFailureNoticeWaitsForTheNextAttempt) {
  transport.answer(200);
  const Config cfg = heartbeatSettings(1);
  const AttemptEnd census{Kind::kCensusLimit, std::nullopt};
  clock.advance(minutes(59) + seconds(58));
  EXPECT_EQ(heartbeat.foldIntoFailureNotice(cfg), "");
  clock.advance(seconds(5));  // the notice took its time: 1:00:03
  heartbeat.record({kFull, cfg});
  heartbeat.sendIfDue(transport, sleeper, logger);
  EXPECT_TRUE(transport.requests.empty());
  EXPECT_TRUE(sink.writes.empty());

  clock.advance(minutes(20));
  heartbeat.record({census, cfg});
  heartbeat.sendIfDue(transport, sleeper, logger);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].body, ntfyBody(heartbeatMessage(cfg, 2, kStarted, census)));

  // Point 1 is dealt with; point 2 (2:00) is the next.
  transport.answer(200);
  clock.advance(minutes(39) + seconds(56));  // 1:59:59
  heartbeat.record({census, cfg});
  heartbeat.sendIfDue(transport, sleeper, logger);
  EXPECT_EQ(transport.requests.size(), 1u);
  clock.advance(seconds(1));
  heartbeat.record({census, cfg});
  heartbeat.sendIfDue(transport, sleeper, logger);
  EXPECT_EQ(transport.requests.size(), 2u);
}

// The longest period: 720 hours, the first heartbeat at day 30 and not an attempt earlier.
TEST_F(HeartbeatTest, ThirtyDaysAtMost) {
  transport.answer(200);
  const std::vector<size_t> sentAfter =
      run(31, minutes(24 * 60), {AttemptReport{kFull, heartbeatSettings(720)}}, seconds(0));
  EXPECT_EQ(sentAfter[28], 0u);
  EXPECT_EQ(sentAfter[29], 1u);
  EXPECT_EQ(sentAfter[30], 1u);
}

}  // namespace
}  // namespace oci
