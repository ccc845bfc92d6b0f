/*
 * Pins down the retry rules one layer at a time: which outcomes are worth repeating, how long the
 * wait after a failure is, how the loop joins the two, and how the environment can replace an
 * operation's schedule. The first two are plain functions checked against tables. The loop runs
 * for real, but its attempts take their outcomes from a script and its waits go to a fake sleeper
 * that notes them, so call counts and waits can be compared exactly.
 */
#include "cloud/retry_schedule.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/call_outcomes.h"
#include "support/fake_environment.h"
#include "support/fakes.h"

namespace oci {
namespace {

using testing::answer;
using testing::noAnswer;
using testing::notSent;
using testing::refused;

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A success answer whose body did not arrive whole.
CallOutcome brokenBody(TransportFailure failure) {
  // The status stays 200 and no API error is attached, so only bodyError tells this outcome from a
  // success. A retry rule that looked at the status alone would miss it.
  HttpResponse response;
  response.statusCode = 200;
  response.bodyError = TransportError(Error("the body broke off"), failure);
  return CallOutcome(std::move(response), std::nullopt);
}

// Neighbouring rows often differ in one field to show which one decides. 409 and 429 are repeated
// only with the exact code shown, 500 is repeated even with the code that exempts 501, and 501 is
// repeated unless it says MethodNotImplemented. 505 and 599 show that the rule does not cover the
// whole 5xx range.
TEST(ShouldRetry, RepeatsOnlyFailuresThatMayPassByThemselves) {
  struct Case {
    const char* name;
    CallOutcome result;
    bool retried;
  };
  const Case cases[] = {
      {"time-out", noAnswer(TransportFailure::kTimeout), true},
      {"temporary network failure", noAnswer(TransportFailure::kTemporaryNetworkFailure), true},
      {"broken connection", noAnswer(TransportFailure::kBrokenConnection), true},
      {"early end of the answer", noAnswer(TransportFailure::kEarlyEnd), true},
      {"refused by the circuit breaker", refused(), false},
      {"other failure without answer", noAnswer(TransportFailure::kOther), false},
      {"not sent: the request could not be signed", notSent(), false},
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
      {"success whose body broke off", brokenBody(TransportFailure::kBrokenConnection), true},
      {"success whose body passed its limit", brokenBody(TransportFailure::kOther), false},
      {"success with a retryable-looking code", answer(200, "TooManyRequests"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(shouldRetry(c.result), c.retried) << c.name;
}

// The wait is 2^(n-1) seconds after failed attempt n, held at 30 s, plus the drawn milliseconds.
// Attempt 5 with draw 250 gives 16000 + 250 = 16250 ms; attempt 6 would give 32 s and is held at
// 30000. Attempts 40 and INT_MAX need the cap to work without the doubling overflowing first.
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
    // Comparing the whole vector also proves that one wait takes exactly one draw, with 1000 as
    // its bound.
    EXPECT_EQ(random.bounds, std::vector<uint64_t>{1000});
  }
}

// The runner drives attempts whose outcomes come from a script; run() gives the index of the
// attempt whose outcome came back, so the test sees which attempt's outcome that was.
class RunWithRetriesTest : public ::testing::Test {
 protected:
  size_t run(const RetrySchedule& schedule, std::vector<CallOutcome> script) {
    for (size_t i = 0; i < script.size(); ++i) {
      // Each scripted answer carries its index as its request id, to be recognised.
      HttpResponse response;
      // Outcomes without a response, such as time-outs, keep their script entry untouched; run()
      // recognises them by the attempt count instead.
      if (const HttpResponse* r = script[i].response()) response = *r;
      response.headers.push_back({"opc-request-id", std::to_string(i)});
      if (script[i].response() != nullptr) {
        // The API error is carried over to the rebuilt outcome, because for statuses such as 409
        // the retry decision depends on its code. It is copied out of script[i] before the
        // assignment replaces that element.
        script[i] =
            CallOutcome(std::move(response),
                        script[i].apiError() ? std::optional(*script[i].apiError()) : std::nullopt);
      }
    }
    const auto attempt = [&] {
      // EXPECT_LT records the failure but does not stop the run; at() then throws instead of
      // reading past the end of the script.
      EXPECT_LT(attempts, script.size()) << "an attempt after the script ended";
      return script.at(attempts++);
    };
    const CallOutcome last = runWithRetries(schedule, attempt, sleeper, random);
    if (const HttpResponse* response = last.response()) {
      return std::stoul(std::string(findHeader(response->headers, "opc-request-id").value()));
    }
    return attempts - 1;  // no answer: the runner hands back the last attempt's outcome
  }

  // Must stay declared before the sleeper, whose initialiser uses it: members are initialised in
  // order of declaration.
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::FakeRandom random;
  // Counts on over successive run() calls and also indexes the script, so a test that calls run()
  // again must set it back to 0.
  size_t attempts = 0;
};

TEST_F(RunWithRetriesTest, DefaultScheduleSendsEightTimesWithGrowingWaitsAndReturnsTheLast) {
  // Eight draws are on offer for seven waits, so 42 must stay unused. The fourth wait is 8000 +
  // 500 = 8500 ms and the sixth 30000 + 7 = 30007 ms.
  random.script = {0, 999, 1, 500, 0, 7, 999, 42};
  const std::vector<CallOutcome> always500(8, answer(500, "InternalError"));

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
    std::vector<CallOutcome> script;
    // Index of the outcome handed back. The other expectations follow from it: index 2 means three
    // attempts with two waits between them.
    size_t returned;
  };
  const CallOutcome busy = answer(429, "TooManyRequests");
  const Case cases[] = {
      {"success at once", kDefaultRetrySchedule, {answer(200)}, 0},
      {"success after retries",
       kDefaultRetrySchedule,
       {busy, noAnswer(TransportFailure::kTimeout), answer(200)},
       2},
      {"a failure that is not repeated", kDefaultRetrySchedule, {busy, answer(404)}, 1},
      {"a refusal", kDefaultRetrySchedule, {refused()}, 0},
      {"single attempt", kSingleAttemptSchedule, {busy}, 0},
      {"attempts used up", RetrySchedule{3}, {busy, busy, busy}, 2},
  };
  for (const auto& c : cases) {
    // All rows share one fixture, so the counters of the row before must be cleared. The lengths
    // of the waits are not checked here, only their number.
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
  // The switch is read without regard to case, and a recognised value wins over the operation's
  // default in both directions. Anything else counts as unset: "yes" leaves the default of 8
  // attempts and "1" leaves the single attempt, so "1" does not mean true.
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
    // The unset rows leave the variable out altogether instead of giving it an empty value.
    if (c.switchValue) environment.variables[std::string(kRetrySwitchVariable)] = *c.switchValue;
    const RetrySchedule schedule =
        scheduleForCall(c.operationDefault, scheduleFromEnvironment(environment));
    const std::string label = c.switchValue.value_or("(unset)") + " over " +
                              std::to_string(c.operationDefault.maxAttempts);
    EXPECT_EQ(schedule.maxAttempts, c.attempts) << label;
    EXPECT_EQ(schedule.allowsRetries(), c.clientRetries == "true") << label;
  }
}

}  // namespace
}  // namespace oci
