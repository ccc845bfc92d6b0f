// The periodic mode with the throttle back-off's hook (launcher/throttle_backoff.h), in fake
// time: which ticks get an attempt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/schedule.h"
#include "support/fake_services.h"

namespace oci {
namespace {

using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

const AttemptEnd k429{
    AttemptEnd::Kind::kOtherError,
    FailedCall{CloudCall::kListInstances, "429 Too Many Requests", "TooManyRequests"}};
const AttemptEnd kFull{AttemptEnd::Kind::kAllDomainsFull, std::nullopt};
const AttemptEnd kCreated{AttemptEnd::Kind::kCreated, std::nullopt};

class ThrottledScheduleTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }

  // Attempts of `lasts` each ending as `ends` says, the last one creating; returns the minute
  // each attempt started at.
  std::vector<int64_t> startMinutes(int64_t period, std::vector<AttemptEnd> ends, bool backoffOn,
                                    nanoseconds lasts = seconds(40)) {
    ends.push_back(kCreated);
    Config settings;
    settings.BackoffWhenThrottled = backoffOn;
    ThrottleBackoff backoff;
    std::vector<int64_t> starts;
    size_t next = 0;
    const Attempt attempt = [&] {
      starts.push_back(clock.sinceStart() / minutes(1));
      const AttemptEnd end = ends.at(next++);
      clock.advance(lasts);
      backoff.record({end, settings});
      return end.created();
    };
    runSchedule(period, attempt, services, {}, [&](const UpcomingTicks& ticks) {
      return backoff.afterFailedAttempt(ticks, clock, sleeper, transport, logger);
    });
    return starts;
  }
};

TEST_F(ThrottledScheduleTest, SkipsTicksOnTheGridUpToAnHourAndResets) {
  struct Case {
    const char* name;
    int64_t period;
    std::vector<AttemptEnd> ends;
    std::vector<int64_t> starts;
  };
  const Case cases[] = {
      {"doubling", 5, {k429, k429, k429, k429}, {5, 15, 30, 55, 100}},
      {"capped at an hour",
       5,
       {k429, k429, k429, k429, k429, k429},
       {5, 15, 30, 55, 100, 160, 220}},
      {"reset after an attempt without 429", 5, {k429, k429, kFull, k429}, {5, 15, 30, 35, 45}},
      {"a 30-minute period skips one tick at most", 30, {k429, k429, k429}, {30, 90, 150, 210}},
      {"a period of an hour or more skips none", 60, {k429, k429}, {60, 120, 180}},
      {"no 429, no skipping", 5, {kFull, kFull}, {5, 10, 15}},
  };
  for (const Case& c : cases) {
    clock = testing::FakeClock();
    EXPECT_EQ(startMinutes(c.period, c.ends, true), c.starts) << c.name;
  }
}

TEST_F(ThrottledScheduleTest, SettingOffKeepsEveryTick) {
  EXPECT_EQ(startMinutes(5, {k429, k429, k429}, false), (std::vector<int64_t>{5, 10, 15, 20}));
  for (const auto& line : sink.writes) EXPECT_EQ(line.find("hrottled"), std::string::npos) << line;
}

// An attempt that overran its tick holds the next one; skipping drops that held tick first.
TEST_F(ThrottledScheduleTest, AnOverrunAttemptsHeldTickIsTheFirstSkipped) {
  random.script = {0, 0};
  // 5:00 → 11:00 (tick 10 held), one tick skipped: the held one, so the next at 15.
  EXPECT_EQ(startMinutes(5, {k429}, true, minutes(6)), (std::vector<int64_t>{5, 15}));
  EXPECT_NE(sink.writes.at(1).find("next attempt at 2025/01/31 09:57:05, 1 ticks skipped"),
            std::string::npos)
      << sink.writes.at(1);
}

}  // namespace
}  // namespace oci
