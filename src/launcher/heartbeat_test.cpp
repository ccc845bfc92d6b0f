#include "launcher/heartbeat.h"

#include <gtest/gtest.h>

#include "support/fake_services.h"
#include "support/local_zone.h"

namespace oci {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using Kind = AttemptEnd::Kind;

const AttemptEnd kFull{Kind::kAllDomainsFull, std::nullopt};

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
  const auto since = std::chrono::system_clock::time_point(testing::FakeClock::kDefaultWall);
  EXPECT_EQ(heartbeatMessage(heartbeatSettings(1), 12, since, kFull),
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
      heartbeat.sendIfDue(transport, logger);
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
  EXPECT_EQ(heartbeat.attempts(), 7);

  ASSERT_EQ(transport.requests.size(), 2u);
  const HttpRequest& first = transport.requests[0];
  EXPECT_EQ(first.url, "https://ntfy.example/alerts");
  EXPECT_EQ(first.body, heartbeatMessage(heartbeatSettings(1), 3, heartbeat.startedAt(), kFull));
  EXPECT_EQ(findHeader(first.headers, "Priority"), "1") << "not the settings' 4";
  EXPECT_EQ(findHeader(first.headers, "Tags"), "cloud,oci,heartbeat");
  EXPECT_EQ(transport.requests[1].body,
            heartbeatMessage(heartbeatSettings(1), 6, heartbeat.startedAt(), kFull));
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
  EXPECT_EQ(heartbeat.pointsPassed(), 7);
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
            heartbeatMessage(renamed, 3, heartbeat.startedAt(),
                             AttemptEnd{Kind::kOtherError, std::nullopt}));
  EXPECT_EQ(heartbeat.lastEnd(), (AttemptEnd{Kind::kOtherError, std::nullopt}));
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
      quiet.sendIfDue(fresh.transport, fresh.logger);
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
