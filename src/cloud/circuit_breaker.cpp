/*
 * Decides per attempt whether a client may send, from the outcomes of its earlier attempts.
 * allow() reads the state and turns an expired open period into the single trial; record() takes
 * the outcome, stores error answers and moves the state through open() and close(). The counters
 * and the window start matter only while closed, openedAt_ only while open. There is no locking
 * here, so calls on one breaker from several threads need to be serialized by the caller.
 */
#include "cloud/circuit_breaker.h"

#include <utility>

#include "base/format.h"

namespace oci {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// "30.00": whole seconds, a point and two digits of hundredths.
std::string secondsWithTwoDecimals(std::chrono::milliseconds length) {
  // Anything below a hundredth is cut off, not rounded. 30 s gives 3000 hundredths and "30.00";
  // 30,050 ms gives 3005, and the extra zero in the format makes it "30.05" instead of "30.5".
  const int64_t hundredths = length.count() / 10;
  const int64_t fraction = hundredths % 100;
  return format(fraction < 10 ? "%d.0%d" : "%d.%d", {hundredths / 100, fraction});
}

// Multiplying instead of dividing keeps the comparison exact in integers: 8 of 10 gives 800 >= 800
// and opens, 15 of 19 gives 1500 against 1520 and does not.
bool thresholdReached(int attempts, int failures) {
  return attempts >= kAttemptsToOpen && failures * 100 >= attempts * kFailurePercentToOpen;
}

}  // namespace

bool countsAsCircuitBreakerFailure(const CallOutcome& outcome) {
  const ApiError* error = outcome.apiError();
  if (error == nullptr) return false;
  switch (error->statusCode) {
    case 409:
      return error->code == "IncorrectState";
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

std::string_view stateName(CircuitBreaker::State state) {
  switch (state) {
    case CircuitBreaker::State::kClosed:
      return "closed";
    case CircuitBreaker::State::kOpen:
      return "open";
    case CircuitBreaker::State::kHalfOpen:
      return "half-open";
  }
  return "unknown";
}

// The clock is held by reference and must outlive the breaker.
CircuitBreaker::CircuitBreaker(CircuitBreakerSettings settings, const Clock& clock)
    : settings_(std::move(settings)), clock_(clock), windowStart_(clock.steadyNow()) {}

// Works out half-open without storing it, so asking for the state never uses up the trial.
CircuitBreaker::State CircuitBreaker::state() const {
  if (state_ == State::kOpen && clock_.steadyNow() - openedAt_ >= kCircuitBreakerOpenPeriod) {
    return State::kHalfOpen;
  }
  return state_;
}

Status CircuitBreaker::allow(std::string_view host, std::string_view path) {
  const TimePoint now = clock_.steadyNow();
  if (state_ == State::kClosed) return {};
  if (state_ == State::kOpen && now - openedAt_ >= kCircuitBreakerOpenPeriod) {
    // Storing the new state is what refuses later callers; it lasts until record() reports the
    // trial.
    state_ = State::kHalfOpen;  // the one trial is now out
    return {};
  }
  return fail(refusal(host, path, now));
}

void CircuitBreaker::record(const CallOutcome& outcome) {
  const NoAnswer* none = outcome.noAnswer();
  if (none != nullptr && none->stage == NoAnswer::Stage::kRefused) return;
  const TimePoint now = clock_.steadyNow();
  // Done before the state changes, so the answer that opens the breaker already appears in the
  // first refusal.
  if (const ApiError* error = outcome.apiError()) remember(*error, now);
  const bool failed = countsAsCircuitBreakerFailure(outcome);
  switch (state_) {
    case State::kClosed:
      count(failed, now);
      // Testing `failed` as well means a success that brings the count to ten attempts cannot open
      // the breaker.
      if (failed && thresholdReached(attempts_, failures_)) open(now);
      break;
    case State::kHalfOpen:
      if (failed) {
        open(now);
      } else {
        close(now);
      }
      break;
    case State::kOpen:  // nothing was let through to report on
      break;
  }
}

// The division yields whole windows: at 250 s after a start of 0 it gives 2, so the start moves to
// 240 s and not to 250 s.
void CircuitBreaker::count(bool failed, TimePoint now) {
  if (now - windowStart_ >= kCircuitBreakerWindow) {
    // Windows follow each other without gaps, also across stretches without attempts.
    windowStart_ += kCircuitBreakerWindow * ((now - windowStart_) / kCircuitBreakerWindow);
    attempts_ = 0;
    failures_ = 0;
  }
  ++attempts_;
  if (failed) ++failures_;
}

void CircuitBreaker::remember(const ApiError& error, TimePoint now) {
  // Oldest answers leave from the front, so history_ stays in order of arrival; a size of 0 or
  // less empties it again at once.
  history_.push_back({now, error.statusCode, error.code, error.opcRequestId, error.message});
  while (!history_.empty() && std::ssize(history_) > settings_.historySize) history_.pop_front();
}

void CircuitBreaker::open(TimePoint now) {
  state_ = State::kOpen;
  openedAt_ = now;
}

void CircuitBreaker::close(TimePoint now) {
  state_ = State::kClosed;
  windowStart_ = now;
  attempts_ = 0;
  failures_ = 0;
}

std::string CircuitBreaker::refusal(std::string_view host, std::string_view path,
                                    TimePoint now) const {
  std::string text = format(kRefusalFirstLine, {settings_.serviceName});
  const std::string openPeriod = secondsWithTwoDecimals(kCircuitBreakerOpenPeriod);
  text += '\n' + format(kRefusalOpenPeriodLine, {openPeriod});
  text += '\n' + format(kRefusalRequestLine, {host, path});
  text += '\n' + format(kRefusalBreakerLine, {settings_.name, stateName(state())});
  std::string answers;
  for (const ErrorAnswer& answer : history_) {
    // Strictly greater, so an answer exactly 120 s old is still shown. Older ones are only
    // skipped, since this method is const.
    if (now - answer.receivedAt > kCircuitBreakerHistoryAge) continue;
    answers += '\n' + format(kRefusalHistoryLine,
                             {answer.requestId, answer.statusCode, answer.code, answer.message});
  }
  if (answers.empty()) {
    const int maxAge = static_cast<int>(kCircuitBreakerHistoryAge.count());
    return text + '\n' + format(kRefusalNoHistoryLine, {maxAge});
  }
  return text + '\n' + std::string(kRefusalHistoryHeading) + answers;
}

}  // namespace oci
