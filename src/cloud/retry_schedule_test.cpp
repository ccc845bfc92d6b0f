#include "cloud/retry_schedule.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/fake_environment.h"
#include "support/fakes.h"

namespace oci {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

AttemptResult answer(int status, std::string code = "") {
  AttemptResult result;
  result.answered = true;
  result.statusCode = status;
  result.code = std::move(code);
  return result;
}

AttemptResult noAnswer(NoAnswer why) {
  AttemptResult result;
  result.why = why;
  return result;
}

TEST(ShouldRetry, RepeatsOnlyFailuresThatMayPassByThemselves) {
  struct Case {
    const char* name;
    AttemptResult result;
    bool retried;
  };
  const Case cases[] = {
      {"time-out", noAnswer(NoAnswer::kTimeout), true},
      {"temporary network failure", noAnswer(NoAnswer::kTemporaryNetworkFailure), true},
      {"broken connection", noAnswer(NoAnswer::kBrokenConnection), true},
      {"early end of the answer", noAnswer(NoAnswer::kEarlyEnd), true},
      {"refused by the circuit breaker", noAnswer(NoAnswer::kRefused), false},
      {"other failure without answer", noAnswer(NoAnswer::kOther), false},
      {"no answer and no reason", AttemptResult{}, false},
      {"409 IncorrectState", answer(409, "IncorrectState"), true},
      {"409 with another code", answer(409, "Conflict"), false},
      {"429 TooManyRequests", answer(429, "TooManyRequests"), true},
      {"429 with another code", answer(429, "LimitExceeded"), false},
      {"500", answer(500, "InternalError"), true},
      {"500 even with the code of 501's exception", answer(500, "MethodNotImplemented"), true},
      {"501 MethodNotImplemented", answer(501, "MethodNotImplemented"), false},
      {"501 with another code", answer(501, "InternalError"), true},
      {"502", answer(502, "BadErrorResponse"), true},
      {"503", answer(503, "ServiceUnavailable"), true},
      {"504", answer(504, "GatewayTimeout"), true},
      {"505", answer(505, "InternalError"), false},
      {"599", answer(599), false},
      {"400", answer(400, "InvalidParameter"), false},
      {"401", answer(401, "NotAuthenticated"), false},
      {"404", answer(404, "NotAuthorizedOrNotFound"), false},
      {"success", answer(200), false},
      {"success with a retryable-looking code", answer(200, "TooManyRequests"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldRetry(c.result), c.retried) << c.name;
}

TEST(WaitAfter, DoublesFromOneSecondUpToThirtyPlusWholeMillisecondsOfChance) {
  struct Case {
    int failedAttempt;
    uint64_t draw;
    milliseconds wait;
  };
  const Case cases[] = {
      {1, 0, milliseconds(1000)},        {2, 999, milliseconds(2999)},
      {3, 1, milliseconds(4001)},        {4, 0, milliseconds(8000)},
      {5, 250, milliseconds(16250)},     {6, 0, milliseconds(30000)},
      {7, 999, milliseconds(30999)},     {40, 0, milliseconds(30000)},
      {INT_MAX, 1, milliseconds(30001)},
  };
  for (const auto& c : cases) {
    testing::FakeRandom random;
    random.script = {c.draw};
    EXPECT_EQ(waitAfter(c.failedAttempt, random), c.wait) << "after attempt " << c.failedAttempt;
    EXPECT_EQ(random.bounds, std::vector<uint64_t>{1000});
  }
}

// The runner drives attempts whose results come from a script; an outcome is the index of the
// attempt that produced it, so the test sees which attempt's outcome came back.
class RunWithRetriesTest : public ::testing::Test {
 protected:
  size_t run(const RetrySchedule& schedule, std::vector<AttemptResult> script) {
    const auto attempt = [&] {
      EXPECT_LT(attempts, script.size()) << "an attempt after the script ended";
      return attempts++;
    };
    const auto judge = [&](size_t outcome) { return script.at(outcome); };
    return runWithRetries(schedule, attempt, judge, sleeper, random);
  }

  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::FakeRandom random;
  size_t attempts = 0;
};

TEST_F(RunWithRetriesTest, DefaultScheduleSendsEightTimesWithGrowingWaitsAndReturnsTheLast) {
  random.script = {0, 999, 1, 500, 0, 7, 999, 42};
  const std::vector<AttemptResult> always500(8, answer(500, "InternalError"));

  EXPECT_EQ(run(kDefaultRetrySchedule, always500), 7u);
  EXPECT_EQ(attempts, 8u);
  EXPECT_EQ(sleeper.sleeps,
            (std::vector<nanoseconds>{milliseconds(1000), milliseconds(2999), milliseconds(4001),
                                      milliseconds(8500), milliseconds(16000), milliseconds(30007),
                                      milliseconds(30999)}));
  EXPECT_EQ(random.bounds.size(), 7u) << "a fraction is drawn for every wait and only then";
}

TEST_F(RunWithRetriesTest, StopsAtTheFirstOutcomeTheScheduleDoesNotRepeat) {
  struct Case {
    const char* name;
    RetrySchedule schedule;
    std::vector<AttemptResult> script;
    size_t returned;
  };
  const AttemptResult busy = answer(429, "TooManyRequests");
  const Case cases[] = {
      {"success at once", kDefaultRetrySchedule, {answer(200)}, 0},
      {"success after retries",
       kDefaultRetrySchedule,
       {busy, noAnswer(NoAnswer::kTimeout), answer(200)},
       2},
      {"a failure that is not repeated", kDefaultRetrySchedule, {busy, answer(404)}, 1},
      {"a refusal", kDefaultRetrySchedule, {noAnswer(NoAnswer::kRefused)}, 0},
      {"single attempt", kSingleAttemptSchedule, {busy}, 0},
      {"attempts used up", RetrySchedule{3}, {busy, busy, busy}, 2},
  };
  for (const auto& c : cases) {
    attempts = 0;
    sleeper.sleeps.clear();
    EXPECT_EQ(run(c.schedule, c.script), c.returned) << c.name;
    EXPECT_EQ(attempts, c.returned + 1) << c.name;
    EXPECT_EQ(sleeper.sleeps.size(), c.returned) << c.name << ": a wait between attempts only";
  }
}

TEST(ScheduleFromEnvironment, TheSwitchOverridesEveryOperationsDefault) {
  struct Case {
    std::optional<std::string> switchValue;
    RetrySchedule operationDefault;
    int attempts;
    std::string_view clientRetries;
  };
  const Case cases[] = {
      {std::nullopt, kDefaultRetrySchedule, 8, "true"},
      {std::nullopt, kSingleAttemptSchedule, 1, "false"},
      {"TRUE", kSingleAttemptSchedule, 8, "true"},
      {"true", kDefaultRetrySchedule, 8, "true"},
      {"False", kDefaultRetrySchedule, 1, "false"},
      {"false", kSingleAttemptSchedule, 1, "false"},
      {"yes", kDefaultRetrySchedule, 8, "true"},
      {"1", kSingleAttemptSchedule, 1, "false"},
  };
  for (const auto& c : cases) {
    testing::FakeEnvironment environment;
    if (c.switchValue) environment.variables[std::string(kRetrySwitchVariable)] = *c.switchValue;
    const RetrySchedule schedule =
        scheduleForCall(c.operationDefault, scheduleFromEnvironment(environment));
    const std::string label = c.switchValue.value_or("(unset)") + " over " +
                              std::to_string(c.operationDefault.maxAttempts);
    EXPECT_EQ(schedule.maxAttempts, c.attempts) << label;
    EXPECT_EQ(clientRetriesValue(schedule), c.clientRetries) << label;
  }
}

}  // namespace
}  // namespace oci
