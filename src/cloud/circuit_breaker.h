// The circuit breaker of one client: after a run of failed attempts it refuses to send further
// attempts for a while, so a struggling service is not pressed harder by the same client.
//
// Closed: every attempt goes out. The breaker counts attempts and failed attempts in windows
// of kCircuitBreakerWindow, back to back from the breaker's creation (or from the moment it
// last closed); a window that has ended is counted afresh. When an attempt fails and its window
// holds at least kAttemptsToOpen attempts of which at least kFailurePercentToOpen per cent
// failed, the breaker opens.
//
// Open: every attempt is refused at once, unsent, with the refusal text below. After
// kCircuitBreakerOpenPeriod the breaker is half-open: it lets exactly one trial attempt
// through and refuses the others while the trial is out. A trial that succeeds closes the
// breaker with a fresh window; a trial that fails opens it again for the whole period.
//
// Failed, for the breaker (countsAsCircuitBreakerFailure): an error answer with status 429,
// 500, 502, 503 or 504, or 409 with code "IncorrectState". Everything else counts as success:
// other error answers, and attempts without an answer.
//
// The breaker remembers the latest error answers of its client, every status from 400 to 599
// and not only its failures, because a refusal is read by someone who wants to know what the
// service last said. It keeps settings.historySize of them and shows none older than
// kCircuitBreakerHistoryAge.
//
// Protocol for the caller, per attempt: call allow(); when it refuses, send nothing, pass its
// error on as a NoAnswer with stage kRefused (which the retry runner does not repeat); otherwise
// send, then call record() once with how the attempt went, whatever happened. All time is the
// Clock's steady time, so changes of the wall clock move nothing.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "cloud/circuit_breaker_settings.h"
#include "oci/call_outcome.h"

namespace oci {

inline constexpr std::chrono::seconds kCircuitBreakerWindow{120};
inline constexpr std::chrono::seconds kCircuitBreakerOpenPeriod{30};
inline constexpr std::chrono::seconds kCircuitBreakerHistoryAge{120};
inline constexpr int kAttemptsToOpen = 10;
inline constexpr int kFailurePercentToOpen = 80;

// The refusal text: these lines joined by line feeds, one history line per remembered answer
// (oldest first) or the no-history line, no line feed at the end. Secrets never appear: of an
// answer only its request id, status, code and message.
inline constexpr std::string_view kRefusalFirstLine =
    "circuit breaker is open, so this request was not sent to the %s service.";
inline constexpr std::string_view kRefusalOpenPeriodLine =
    "The circuit breaker stays open for %s seconds after too many failed requests, then lets "
    "one trial request through.";
inline constexpr std::string_view kRefusalRequestLine = "Refused request: host %s, path %s";
inline constexpr std::string_view kRefusalBreakerLine = "Circuit breaker: name %s, state %s";
inline constexpr std::string_view kRefusalHistoryHeading =
    "Recent error answers of this client, oldest first:";
inline constexpr std::string_view kRefusalHistoryLine =
    "  Opc request id: %s. Http Status Code: %d. Error Code: %s. Message: %s";
inline constexpr std::string_view kRefusalNoHistoryLine =
    "No error answers of this client in the last %d seconds.";

bool countsAsCircuitBreakerFailure(const CallOutcome& outcome);

class CircuitBreaker {
 public:
  enum class State { kClosed, kOpen, kHalfOpen };

  // Closed, its first window starting now.
  CircuitBreaker(CircuitBreakerSettings settings, const Clock& clock);

  // Ok when the attempt may be sent (closed, or the half-open trial). Otherwise the refusal,
  // whose text names `host` and `path` (the request's path, without its query).
  Status allow(std::string_view host, std::string_view path);

  // How an attempt that allow() let through went. A refusal (NoAnswer::Stage::kRefused)
  // changes nothing.
  void record(const CallOutcome& outcome);

  // Half-open as soon as the open period has passed, even before a trial was asked for.
  State state() const;
  const CircuitBreakerSettings& settings() const { return settings_; }

 private:
  struct ErrorAnswer {
    std::chrono::steady_clock::time_point receivedAt;
    int statusCode;
    std::string code, requestId, message;
  };

  void count(bool failed, std::chrono::steady_clock::time_point now);
  void remember(const ApiError& error, std::chrono::steady_clock::time_point now);
  void open(std::chrono::steady_clock::time_point now);
  void close(std::chrono::steady_clock::time_point now);
  std::string refusal(std::string_view host, std::string_view path,
                      std::chrono::steady_clock::time_point now) const;

  CircuitBreakerSettings settings_;
  const Clock& clock_;
  // kHalfOpen only while the trial is out; an open breaker whose period has passed stays kOpen
  // here until allow() lets the trial through.
  State state_ = State::kClosed;
  std::chrono::steady_clock::time_point openedAt_;
  std::chrono::steady_clock::time_point windowStart_;
  int attempts_ = 0;
  int failures_ = 0;
  std::deque<ErrorAnswer> history_;
};

std::string_view stateName(CircuitBreaker::State state);  // "closed", "open", "half-open"

}  // namespace oci
