/*
 * Drives the breaker with made-up call outcomes and a fake clock, and checks its states and
 * refusal texts. Most tests feed outcomes through send(), which follows the caller's protocol of
 * allow() and then record(), and move time on by hand to reach the edges of the window, the open
 * period and the history age. No request is made anywhere. Because the breaker keeps a reference
 * to its clock, each clock is declared before the breaker that uses it.
 */
#include "cloud/circuit_breaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/call_outcomes.h"
#include "support/fakes.h"

namespace oci {
namespace {

using testing::answer;
using testing::noAnswer;
using testing::notSent;
using testing::refused;

using std::chrono::milliseconds;
using std::chrono::seconds;
using State = CircuitBreaker::State;

// Host and path do not influence the breaker's decision; they only show up in the refusal text.
constexpr std::string_view kHost = "https://iaas.eu-frankfurt-1.oraclecloud.com";
constexpr std::string_view kPath = "/20160918/instances";

// The plain failure and success that the tests use where the particular answer does not matter.
const CallOutcome kFailure = answer(500, "InternalError");
const CallOutcome kSuccess = answer(200, "");

TEST(CountsAsCircuitBreakerFailure, OnlyOverloadAndServerTroubleAnswers) {
  struct Case {
    const char* name;
    CallOutcome result;
    bool failure;
  };
  // The neighbours 501 and 505 show that the 5xx statuses are picked one by one and not as a
  // range, and the two 409 rows that this status alone depends on the code.
  const Case cases[] = {
      {"429", answer(429, "TooManyRequests"), true},
      {"429 with any code", answer(429, "LimitExceeded"), true},
      {"500", answer(500, "InternalError"), true},
      {"502", answer(502, "BadGateway"), true},
      {"503", answer(503, "ServiceUnavailable"), true},
      {"504", answer(504, "GatewayTimeout"), true},
      {"409 IncorrectState", answer(409, "IncorrectState"), true},
      {"409 with another code", answer(409, "Conflict"), false},
      {"501", answer(501, "MethodNotImplemented"), false},
      {"505", answer(505, "InternalError"), false},
      {"400", answer(400, "InvalidParameter"), false},
      {"404", answer(404, "NotAuthorizedOrNotFound"), false},
      {"success", kSuccess, false},
      {"time-out without answer", noAnswer(TransportFailure::kTimeout), false},
      {"broken connection", noAnswer(TransportFailure::kBrokenConnection), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(countsAsCircuitBreakerFailure(c.result), c.failure) << c.name;
}

class CircuitBreakerTest : public ::testing::Test {
 protected:
  // The returned breaker refers to the fixture's clock, so advancing `clock` moves time for it.
  // Tests that need time to start afresh for each case use a clock of their own.
  CircuitBreaker make(std::string serviceName = "Compute", int historySize = 5) {
    return CircuitBreaker({std::string(kDefaultCircuitBreakerName), serviceName, historySize},
                          clock);
  }

  // Sends each result through the breaker as the caller's protocol says.
  static void send(CircuitBreaker& breaker, const std::vector<CallOutcome>& results) {
    for (const CallOutcome& result : results) {
      const Status allowed = breaker.allow(kHost, kPath);
      // Stops at the first refusal, so a list of results may open the breaker only with its last
      // entry. Such a refusal ends send() alone, and the calling test runs on.
      ASSERT_TRUE(allowed.has_value()) << allowed.error().message();
      breaker.record(result);
    }
  }

  // 'F' a failure, 'S' a success, 'N' an attempt without answer, 'X' a 404 error answer.
  static std::vector<CallOutcome> script(std::string_view letters) {
    // One letter stands for one attempt, in the order of sending, which lets the tables show the
    // order as well as the proportion of failures.
    std::vector<CallOutcome> results;
    for (const char letter : letters) {
      switch (letter) {
        case 'F':
          results.push_back(kFailure);
          break;
        case 'S':
          results.push_back(kSuccess);
          break;
        case 'N':
          results.push_back(noAnswer(TransportFailure::kTimeout));
          break;
        case 'X':
          results.push_back(answer(404, "NotAuthorizedOrNotFound"));
          break;
        default:
          // Marks the test as failed but carries on, leaving the mistyped letter out of the
          // results.
          ADD_FAILURE() << "unknown letter " << letter;
      }
    }
    return results;
  }

  // Ten of these in one window are the shortest way to open a new breaker: the tenth reaches
  // kAttemptsToOpen with every attempt failed.
  static std::vector<CallOutcome> failures(int count) {
    return std::vector<CallOutcome>(static_cast<size_t>(count), kFailure);
  }

  testing::FakeClock clock;
};

TEST_F(CircuitBreakerTest, OpensAfterAFailureWithTenAttemptsAndEightyPercentFailedInTheWindow) {
  struct Case {
    std::string_view attempts;
    State after;
  };
  // Letters before the last one must leave the breaker closed, or send() would meet a refusal. In
  // the row with 16 of 20, for example, the tenth attempt stands at 6 of 10 and the nineteenth at
  // 15 of 19, both below 80 per cent.
  const Case cases[] = {
      {"FFFFFFFFF", State::kClosed},            // nine attempts are too few
      {"FFFFFFFFFF", State::kOpen},             // the tenth
      {"SSFFFFFFFF", State::kOpen},             // exactly 80 %
      {"SSSFFFFFFF", State::kClosed},           // 70 %
      {"FFFFFFFFSS", State::kClosed},           // 80 %, but a success never opens it
      {"FFFFFFFFSSF", State::kOpen},            // the next failure does (9 of 11)
      {"SSSSFFFFFFFFFFFFFFF", State::kClosed},  // 15 of 19: 78.9 %
      {"SSSSFFFFFFFFFFFFFFFF", State::kOpen},   // 16 of 20
      {"NNFFFFFFFF", State::kOpen},             // no answer counts as success
      {"NNNFFFFFFF", State::kClosed},
      {"XXXFFFFFFF", State::kClosed},  // so do other error answers
  };
  for (const auto& c : cases) {
    CircuitBreaker breaker = make();
    send(breaker, script(c.attempts));
    // Comparing the names instead of the enum values makes a failed check print words such as
    // "open".
    EXPECT_EQ(stateName(breaker.state()), stateName(c.after)) << c.attempts;
  }
}

TEST_F(CircuitBreakerTest, CountsInWindowsOf120SecondsFromItsCreation) {
  // Five failures at each of two moments, measured from the breaker's creation.
  struct Case {
    milliseconds first, second;
    State after;
  };
  // Five failures are too few alone, so the breaker opens only if both groups fall into one
  // window. In the third row the groups are 115 s apart, yet a window ends at 240 s between them;
  // in the last row they are 109 s apart and both lie inside 240 to 360 s.
  const Case cases[] = {
      {seconds(100), milliseconds(119'999), State::kOpen},  // one window
      {seconds(100), seconds(120), State::kClosed},         // the first window ended at 120 s
      {seconds(130), seconds(245), State::kClosed},         // windows 120–240 and 240–360
      {seconds(250), seconds(359), State::kOpen},           // both in 240–360
  };
  for (const auto& c : cases) {
    testing::FakeClock caseClock;
    CircuitBreaker breaker({}, caseClock);
    caseClock.advance(c.first);
    send(breaker, failures(5));
    // The table gives both moments from the creation, so only the difference is left to advance.
    caseClock.advance(c.second - c.first);
    send(breaker, failures(5));
    EXPECT_EQ(stateName(breaker.state()), stateName(c.after))
        << c.first.count() << " ms and " << c.second.count() << " ms";
  }
}

TEST_F(CircuitBreakerTest, RefusesEveryAttemptForThirtySecondsThenLetsOneTrialThrough) {
  CircuitBreaker breaker = make();
  send(breaker, failures(10));

  // One millisecond short of the 30 s, so the next step lands exactly on the limit, which already
  // counts as passed.
  clock.advance(milliseconds(29'999));
  EXPECT_EQ(breaker.state(), State::kOpen);
  EXPECT_FALSE(breaker.allow(kHost, kPath).has_value());

  clock.advance(milliseconds(1));
  EXPECT_EQ(breaker.state(), State::kHalfOpen);
  // This call takes the trial, and since its outcome is not recorded, the trial is still out for
  // the next call.
  EXPECT_TRUE(breaker.allow(kHost, kPath).has_value()) << "the trial";
  const Status second = breaker.allow(kHost, kPath);
  ASSERT_FALSE(second.has_value()) << "only one trial at a time";
  // Any other outcome that is no failure would close the breaker here, which is why record() has
  // to ignore refusals before it looks at the state.
  breaker.record(refused());  // a caller reporting the refusal decides nothing
  EXPECT_EQ(breaker.state(), State::kHalfOpen);
  EXPECT_NE(second.error().message().find("state half-open"), std::string::npos)
      << second.error().message();
}

TEST_F(CircuitBreakerTest, TheTrialDecidesBetweenClosingAndOpeningAgain) {
  struct Case {
    const char* name;
    CallOutcome trial;
    State after;
  };
  // The trial is judged by the same rule as ordinary attempts, so a time-out or a 404 closes the
  // breaker just as a success does.
  const Case cases[] = {
      {"failure", kFailure, State::kOpen},
      {"409 IncorrectState", answer(409, "IncorrectState"), State::kOpen},
      {"success", kSuccess, State::kClosed},
      {"no answer", noAnswer(TransportFailure::kTimeout), State::kClosed},
      {"an error answer that is no failure", answer(404, "NotAuthorizedOrNotFound"),
       State::kClosed},
  };
  for (const auto& c : cases) {
    testing::FakeClock caseClock;
    CircuitBreaker breaker({}, caseClock);
    send(breaker, failures(10));
    caseClock.advance(kCircuitBreakerOpenPeriod);
    // send() performs the allow() that lets the trial out and then records its outcome.
    send(breaker, {c.trial});
    EXPECT_EQ(stateName(breaker.state()), stateName(c.after)) << c.name;
    if (c.after == State::kOpen) {
      // Open again for the whole period, counted from the trial's failure.
      caseClock.advance(kCircuitBreakerOpenPeriod - milliseconds(1));
      EXPECT_FALSE(breaker.allow(kHost, kPath).has_value()) << c.name;
      caseClock.advance(milliseconds(1));
      EXPECT_TRUE(breaker.allow(kHost, kPath).has_value()) << c.name;
    } else {
      // Closed with a fresh window from the trial on: the failures before it no longer count,
      // and the window does not end at 120 s from the breaker's creation.
      caseClock.advance(seconds(85));
      // Now at 115 s from creation, 85 s after the trial. If the ten failures from before still
      // counted, these five would open the breaker at once.
      send(breaker, failures(5));
      EXPECT_EQ(breaker.state(), State::kClosed) << c.name;
      caseClock.advance(seconds(10));
      // At 125 s the window that began with the trial at 30 s is still running until 150 s, so
      // these five join the earlier five and make 10 of 10. A window counted from the creation
      // would have restarted at 120 s and held only five.
      send(breaker, failures(5));
      EXPECT_EQ(breaker.state(), State::kOpen) << c.name;
    }
  }
}

TEST_F(CircuitBreakerTest, RefusalNamesTheServiceTheRequestAndTheLatestErrorAnswers) {
  CircuitBreaker breaker = make("Compute");
  for (int i = 1; i <= 9; ++i) {
    // Nine failures stay one short of the ten attempts needed, and the numbered ids show later
    // which answers were kept.
    send(breaker, {answer(500, "InternalError", "f" + std::to_string(i), "Out of host capacity.")});
  }
  // The tenth attempt brings the window to 9 failures of 10, but a 404 is no failure and so cannot
  // open the breaker. It is remembered all the same.
  send(breaker, {answer(404, "NotAuthorizedOrNotFound", "n1", "Authorization failed.")});
  ASSERT_EQ(breaker.state(), State::kClosed);
  send(breaker, {answer(429, "TooManyRequests", "f10", "Too many requests for the user.")});
  ASSERT_EQ(breaker.state(), State::kOpen);  // 10 of 11 failed

  const Status refused = breaker.allow(kHost, kPath);
  ASSERT_FALSE(refused.has_value());
  // Eleven error answers were recorded and five are kept, so f1 to f6 are gone. n1 stands between
  // f9 and f10 because the order is that of arrival, whatever the status.
  EXPECT_EQ(refused.error().message(),
            "circuit breaker is open, so this request was not sent to the Compute service.\n"
            "The circuit breaker stays open for 30.00 seconds after too many failed requests, "
            "then lets one trial request through.\n"
            "Refused request: host https://iaas.eu-frankfurt-1.oraclecloud.com, "
            "path /20160918/instances\n"
            "Circuit breaker: name DefaultCircuitBreaker, state open\n"
            "Recent error answers of this client, oldest first:\n"
            "  Opc request id: f7. Http Status Code: 500. Error Code: InternalError. "
            "Message: Out of host capacity.\n"
            "  Opc request id: f8. Http Status Code: 500. Error Code: InternalError. "
            "Message: Out of host capacity.\n"
            "  Opc request id: f9. Http Status Code: 500. Error Code: InternalError. "
            "Message: Out of host capacity.\n"
            "  Opc request id: n1. Http Status Code: 404. Error Code: NotAuthorizedOrNotFound. "
            "Message: Authorization failed.\n"
            "  Opc request id: f10. Http Status Code: 429. Error Code: TooManyRequests. "
            "Message: Too many requests for the user.");
}

TEST_F(CircuitBreakerTest, ABreakerWithoutServiceNameLeavesTheNameOut) {
  CircuitBreaker breaker = make("");
  send(breaker, failures(10));
  const Status refused = breaker.allow(kHost, kPath);
  ASSERT_FALSE(refused.has_value());
  const std::string& text = refused.error().message();
  // Only the first line depends on the service name. An empty name leaves two spaces in a row, as
  // the format's own blanks stay.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "circuit breaker is open, so this request was not sent to the  service.");
}

TEST_F(CircuitBreakerTest, HistoryKeepsTheConfiguredNumberOfAnswers) {
  CircuitBreaker breaker = make("Compute", 2);
  // The tenth answer opens the breaker, so the refusal comes with id9 and id10 as the two that a
  // history of 2 retains.
  for (int i = 1; i <= 10; ++i) send(breaker, {answer(503, "Busy", "id" + std::to_string(i))});
  const Status refused = breaker.allow(kHost, kPath);
  ASSERT_FALSE(refused.has_value());
  const std::string& text = refused.error().message();
  EXPECT_EQ(text.substr(text.find("Recent")),
            "Recent error answers of this client, oldest first:\n"
            "  Opc request id: id9. Http Status Code: 503. Error Code: Busy. Message: \n"
            "  Opc request id: id10. Http Status Code: 503. Error Code: Busy. Message: ");
}

TEST_F(CircuitBreakerTest, HistoryShowsNoAnswerOlderThan120Seconds) {
  // Room for all ten answers, so that "early" can disappear only through its age and not by being
  // pushed out.
  CircuitBreaker breaker = make("Compute", 10);
  send(breaker, {answer(500, "InternalError", "early")});
  clock.advance(seconds(100));
  send(breaker, failures(9));  // opens at 100 s, with ten failures in the first window

  // At 120 s the breaker has been open for 20 s, so allow() still refuses and its text can be
  // examined.
  clock.advance(seconds(20));
  const Status atTheLimit = breaker.allow(kHost, kPath);
  ASSERT_FALSE(atTheLimit.has_value());
  EXPECT_NE(atTheLimit.error().message().find("request id: early."), std::string::npos)
      << "120 s old is not older than 120 s";

  // The age is now 120.001 s, the first millisecond beyond the limit, while the breaker stays open
  // until 130 s.
  clock.advance(milliseconds(1));
  const Status later = breaker.allow(kHost, kPath);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message().find("request id: early."), std::string::npos);
}

TEST_F(CircuitBreakerTest, RefusalWithoutRecentAnswersSaysSo) {
  CircuitBreaker breaker = make();
  send(breaker, failures(10));
  clock.advance(seconds(100));
  // Taking the trial without recording it keeps the breaker refusing beyond its open period.
  // Otherwise the call at 121 s would be let through and give no refusal text.
  ASSERT_TRUE(breaker.allow(kHost, kPath).has_value()) << "the trial, still out";
  clock.advance(seconds(21));
  // All the failures date from 0 s and are 121 s old by now, so each is skipped and the line for
  // an empty history takes the place of the heading.
  const Status refused = breaker.allow(kHost, kPath);
  ASSERT_FALSE(refused.has_value());
  const std::string& text = refused.error().message();
  EXPECT_EQ(text.substr(text.find("Circuit breaker:")),
            "Circuit breaker: name DefaultCircuitBreaker, state half-open\n"
            "No error answers of this client in the last 120 seconds.");
}

}  // namespace
}  // namespace oci
