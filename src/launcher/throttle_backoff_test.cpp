/*
 * Checks the back-off in three layers: which ends count as throttled, how many ticks a streak
 * skips, and what a run of attempts skips, logs and sends. The first two are tables over free
 * functions. The fixture drives record() and afterFailedAttempt() in turn against fake services,
 * so expected times follow from the fake clock and messages are read from the requests the
 * transport kept.
 */
#include "launcher/throttle_backoff.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "launcher/heartbeat.h"
#include "notify/ntfy.h"
#include "support/fake_services.h"

namespace oci {
namespace {

using std::chrono::minutes;
using Kind = AttemptEnd::Kind;

// Makes the end that a failed call leaves behind; a null status stands for a call that got no
// answer.
AttemptEnd failedWith(std::optional<std::string> status, std::string code,
                      CloudCall call = CloudCall::kListInstances) {
  return {Kind::kOtherError, FailedCall{call, std::move(status), std::move(code)}};
}

const AttemptEnd kThrottled = failedWith("429 Too Many Requests", "TooManyRequests");
// Holds no failed call, so it ends a back-off just as an error without a 429 does.
const AttemptEnd kFull{Kind::kAllDomainsFull, std::nullopt};

TEST(EndedThrottled, ByStatusOrCodeNeverByMessage) {
  struct Case {
    const char* name;
    AttemptEnd end;
    bool throttled;
  };
  // The row with an empty code shows that the status alone is enough, the 503 row that the code
  // alone is. "4290 Odd" fails because the status must equal "429" or go on with a space after it.
  const Case cases[] = {
      {"census answered 429 TooManyRequests", kThrottled, true},
      {"launch answered 429",
       failedWith("429 Too Many Requests", "TooManyRequests", CloudCall::kLaunchInstance), true},
      {"429 whose body had no code", failedWith("429 Too Many Requests", ""), true},
      {"the code under another status", failedWith("503 Service Unavailable", "TooManyRequests"),
       true},
      {"4290 is not 429", failedWith("4290 Odd", ""), false},
      {"out of capacity elsewhere", failedWith("500 Internal Server Error", "InternalError"),
       false},
      {"no answer", failedWith(std::nullopt, ""), false},
      {"failed while prepared", AttemptEnd{}, false},
      {"every domain full", kFull, false},
  };
  for (const Case& c : cases) EXPECT_EQ(endedThrottled(c.end), c.throttled) << c.name;
}

TEST(TicksToSkip, DoublesUpToAnHourBetweenAttempts) {
  struct Case {
    int64_t inARow;
    int64_t periodMinutes;
    int64_t skipped;
  };
  // At 5 minutes the fifth in a row would skip 2^4 = 16, cut to 60 / 5 - 1 = 11. At 1 minute the
  // sixth still gets its full 2^5 = 32, while the seventh's 64 is cut to 59. The rows with 64 and
  // 100 in a row lie where shifting an int64_t would overflow, so they must take the early return.
  const Case cases[] = {
      {1, 5, 1},
      {2, 5, 2},
      {3, 5, 4},
      {4, 5, 8},
      {5, 5, 11},  // 12 × 5 minutes: an hour
                   // from attempt to attempt
      {40, 5, 11},
      {100, 1, 59},
      {7, 1, 59},
      {6, 1, 32},
      {1, 30, 1},
      {3, 30, 1},
      {1, 31, 0},  // 62 minutes would pass the hour
      {1, 60, 0},
      {1, 720, 0},
      {64, 7, 7},  // 8 × 7 = 56 minutes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ticksToSkip(c.inARow, minutes(c.periodMinutes)), c.skipped)
        << c.inARow << " in a row every " << c.periodMinutes << " minutes";
  }
}

// ntfy is the one channel these settings turn on, so each message shows up as a single request.
Config backoffSettings(bool on) {
  Config cfg;
  cfg.NTFYEnabled = true;
  cfg.NTFYServer = "https://ntfy.example";
  cfg.NTFYTopic = "alerts";
  cfg.NTFYPriority = 3;
  cfg.BackoffWhenThrottled = on;
  return cfg;
}

// The back-off after each of a run's attempts, with ticks every 5 minutes from the fake clock's
// start and an ntfy server that takes every message.
class ThrottleBackoffTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  void SetUp() override {
    // The expected lines hold local times, so the zone is pinned to UTC; tzset makes the C library
    // take up the new value.
    setenv("TZ", "UTC0", 1);
    tzset();
    // Queues an answer as each request arrives, so a test need not know beforehand how many
    // messages go out.
    transport.onSend = [this](const HttpRequest&) {
      transport.script.push_back(testing::httpResponse(200));
    };
  }

  // Records each end with `settings` and returns the ticks skipped after each.
  std::vector<int64_t> afterEach(const std::vector<AttemptEnd>& ends, const Config& settings) {
    std::vector<int64_t> skipped;
    for (const AttemptEnd& end : ends) {
      // Recorded first, then asked: the answer is worked out from the end just stored, and the
      // streak carries over from one round to the next.
      backoff.record({end, settings});
      skipped.push_back(backoff.afterFailedAttempt(ticks, clock, sleeper, transport, logger));
    }
    return skipped;
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    // The stamp "2025/01/31 09:42:05 " is 20 characters long.
    for (const auto& w : sink.writes) lines.push_back(w.substr(20));  // drop date and time
    return lines;
  }

  // The next attempt after `skipped` ticks: as if the next tick came in 5 minutes.
  UpcomingTicks ticks{
      minutes(5), [this](int64_t skipped) { return clock.wallNow() + minutes(5) * (skipped + 1); }};
  ThrottleBackoff backoff;
};

TEST_F(ThrottleBackoffTest, SkipsMoreWhileThrottledAndResetsAfterAnAttemptWithout429) {
  // The first kFull resets the streak, so the throttled attempt after it skips 1 tick, not 8. The
  // empty end closes the second back-off; the last kFull then finds none running and writes
  // nothing.
  const std::vector<AttemptEnd> ends = {kThrottled, kThrottled,   kThrottled, kFull,
                                        kThrottled, AttemptEnd{}, kFull};
  EXPECT_EQ(afterEach(ends, backoffSettings(true)), (std::vector<int64_t>{1, 2, 4, 0, 1, 0, 0}));

  // The fake clock stands at 09:42:05; the next tick is 5 minutes on, each skipped one 5 more.
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          "Throttled by OCI (HTTP 429): next attempt at 2025/01/31 09:52:05, 1 ticks skipped\n",
          "NTFY notification sent successfully\n",
          "Throttled by OCI (HTTP 429): next attempt at 2025/01/31 09:57:05, 2 ticks skipped\n",
          "Throttled by OCI (HTTP 429): next attempt at 2025/01/31 10:07:05, 4 ticks skipped\n",
          "No longer throttled: next attempt at 2025/01/31 09:47:05, back on every tick\n",
          "NTFY notification sent successfully\n",
          "Throttled by OCI (HTTP 429): next attempt at 2025/01/31 09:52:05, 1 ticks skipped\n",
          "NTFY notification sent successfully\n",
          "No longer throttled: next attempt at 2025/01/31 09:47:05, back on every tick\n",
          "NTFY notification sent successfully\n",
      }));
}

TEST_F(ThrottleBackoffTest, OneMessageWhenThrottlingStartsAndOneWhenItEnds) {
  // The first kFull comes before any throttling and the last one after its end was announced, so
  // six attempts make two requests.
  afterEach({kFull, kThrottled, kThrottled, kThrottled, kFull, kFull}, backoffSettings(true));
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].url, "https://ntfy.example/alerts");
  // Spelled out in full, to pin the title, the blank line after it and the wording of describeEnd.
  EXPECT_EQ(transport.requests[0].body,
            "## \U0001F6A6 OCI Launcher Throttled\n\n"
            "**Last attempt**: another error listing instances: HTTP 429 Too Many Requests "
            "(TooManyRequests)\n"
            "**Next attempt**: 2025/01/31 09:52:05\n\n"
            "Attempts skip ticks while OCI keeps answering 429, at most an hour apart.");
  EXPECT_EQ(transport.requests[1].body,
            ntfyBody({std::string(kNoLongerThrottledTitle),
                      "**Last attempt**: out of host capacity in every availability domain\n"
                      "**Next attempt**: 2025/01/31 09:47:05\n\n"
                      "Attempts are back on every tick.",
                      kThrottledTags, 3}));
}

TEST_F(ThrottleBackoffTest, OffOrWithNotificationsOffChangesNothingOrOnlyTheMessages) {
  // With the setting off the count stays at 0, so the attempt without a 429 has no end of
  // throttling to announce either.
  EXPECT_EQ(afterEach({kThrottled, kThrottled, kFull}, backoffSettings(false)),
            (std::vector<int64_t>{0, 0, 0}));
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_TRUE(transport.requests.empty());

  Config quiet = backoffSettings(true);
  quiet.NTFYEnabled = false;
  // The same back-off object goes on; the run before left its count at 0, so this one starts at 1
  // tick.
  EXPECT_EQ(afterEach({kThrottled, kThrottled, kFull}, quiet), (std::vector<int64_t>{1, 2, 0}));
  // Two throttled lines and one for the end; with no channel on, no "sent" lines stand between
  // them.
  EXPECT_EQ(logLines().size(), 3u);
  EXPECT_TRUE(transport.requests.empty());
}

// An attempt whose settings did not load keeps the latest that did.
TEST_F(ThrottleBackoffTest, AnAttemptWithoutSettingsKeepsTheLatestThatLoaded) {
  backoff.record({kThrottled, backoffSettings(true)});
  EXPECT_EQ(backoff.afterFailedAttempt(ticks, clock, sleeper, transport, logger), 1);
  // Were the kept settings dropped here, the next call would return 0 instead of carrying the
  // streak on to 2.
  backoff.record({kThrottled, std::nullopt});
  EXPECT_EQ(backoff.afterFailedAttempt(ticks, clock, sleeper, transport, logger), 2);
}

}  // namespace
}  // namespace oci
