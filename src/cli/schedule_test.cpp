#include "cli/schedule.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/command_line.h"
#include "support/fake_services.h"

namespace oci {
namespace {

using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Each step of the script is one attempt: how long it runs and what it returns.
struct Step {
  nanoseconds lasts;
  bool created;
};

class ScheduleTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }

  // Runs the schedule over `script`; records when each attempt started.
  void runScript(int64_t period, std::vector<Step> script,
                 const AfterFailedAttempt& afterFailure = {}) {
    size_t next = 0;
    const Attempt attempt = [&] {
      EXPECT_LT(next, script.size()) << "an attempt after the script ended";
      if (next >= script.size()) return true;
      starts.push_back(clock.sinceStart());
      const Step step = script[next++];
      clock.advance(step.lasts);
      return step.created;
    };
    runSchedule(period, attempt, services, afterFailure);
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& w : sink.writes) lines.push_back(w.substr(20));  // drop date and time
    return lines;
  }

  std::vector<nanoseconds> starts;
};

TEST_F(ScheduleTest, ZeroMinutesMakesOneAttemptWhateverItReturns) {
  runScript(0, {{seconds(3), false}});
  EXPECT_EQ(starts, std::vector<nanoseconds>{nanoseconds(0)});
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_TRUE(sleeper.sleeps.empty());
}

TEST_F(ScheduleTest, AttemptsOnTheGridWithAPauseAfterEachFailure) {
  random.script = {7, 29};
  runScript(2, {{seconds(10), false}, {seconds(10), false}, {seconds(10), true}});

  EXPECT_EQ(starts, (std::vector<nanoseconds>{minutes(2), minutes(4), minutes(6)}));
  // Wait a period, pause 7 s, wait the rest of the period, pause 29 s, wait.
  EXPECT_EQ(sleeper.sleeps, (std::vector<nanoseconds>{minutes(2), seconds(7), seconds(103),
                                                      seconds(29), seconds(81)}));
  EXPECT_EQ(random.bounds, (std::vector<uint64_t>{30, 30}));
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "Starting script with 2 minutes delay.\n",
                            "Instance created successfully, exiting periodic task...\n"}));
}

TEST_F(ScheduleTest, OverrunGivesOneImmediateAttemptAndKeepsTheGrid) {
  random.script = {20, 0, 0};
  runScript(1, {
                   {seconds(150), false},  // 1:00 → 3:30, pause to 3:50: ticks 2 and 3 passed
                   {seconds(5), false},    // 3:50 at once (the one held tick) → 3:55
                   {seconds(1), false},    // 4:00, back on the grid
                   {seconds(1), true},     // 5:00
               });
  EXPECT_EQ(starts, (std::vector<nanoseconds>{minutes(1), seconds(230), minutes(4), minutes(5)}));
}

TEST_F(ScheduleTest, AttemptEndingExactlyOnAGridPointStartsTheNextAtOnce) {
  runScript(1, {{seconds(60), false}, {seconds(1), true}});
  EXPECT_EQ(starts, (std::vector<nanoseconds>{minutes(1), minutes(2)}));
}

// The hook of the heartbeat: after each failed attempt of the periodic mode, before its pause.
TEST_F(ScheduleTest, AfterEachFailedPeriodicAttemptBeforeThePause) {
  random.script = {7, 9};
  std::vector<nanoseconds> calls;
  const auto hook = [&] { calls.push_back(clock.sinceStart()); };
  runScript(2, {{seconds(10), false}, {seconds(10), false}, {seconds(10), true}}, hook);
  EXPECT_EQ(calls, (std::vector<nanoseconds>{minutes(2) + seconds(10), minutes(4) + seconds(10)}));

  calls.clear();
  runScript(0, {{seconds(3), false}}, hook);
  EXPECT_TRUE(calls.empty()) << "the single attempt has no heartbeat";
}

TEST_F(ScheduleTest, LongestPeriodWaitsItInFull) {
  runScript(kMaxMinutes, {{seconds(1), true}});
  EXPECT_EQ(starts, std::vector<nanoseconds>{minutes(kMaxMinutes)});
  EXPECT_EQ(logLines().front(), "Starting script with 153722867 minutes delay.\n");
}

// Only the single attempt's instance that OCI terminated after the launch fails the program;
// the periodic mode goes on after it and ends only with a success.
TEST(ExitStatus, FailsOnlyASingleAttemptWhoseInstanceWasTerminated) {
  using Kind = AttemptEnd::Kind;
  struct Case {
    int64_t minutes;
    Kind kind;
    int status;
  };
  const Case cases[] = {
      {0, Kind::kTerminatedAfterLaunch, kTerminatedExitStatus},
      {0, Kind::kCreated, 0},
      {0, Kind::kAllDomainsFull, 0},
      {0, Kind::kOtherError, 0},
      {5, Kind::kTerminatedAfterLaunch, 0},
      {5, Kind::kCreated, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exitStatus(c.minutes, AttemptEnd{c.kind, std::nullopt}), c.status)
        << c.minutes << " " << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace oci
