// How one attempt of a cloud call went, as the retry schedule (retry_schedule.h) and the
// circuit breaker (circuit_breaker.h) judge it. The signed call describes each of its attempts
// this way; neither judge needs the request, the answer's body or any credential.
//
// An attempt either got an answer (a status line came back) or it did not, and then `why` says
// what kept the answer away. A success answer whose body broke off is described as no answer
// with kEarlyEnd: the caller, which reads the body, is the one that knows.
#pragma once

#include <optional>
#include <string>

namespace oci {

enum class NoAnswer {
  kTimeout,                  // the attempt's time ran out before the answer was whole
  kTemporaryNetworkFailure,  // name resolution or connecting failed in a way that may pass
  kBrokenConnection,         // the connection was reset or closed while the attempt was under way
  kEarlyEnd,                 // the answer stream ended before the answer was whole
  kRefused,                  // not sent: the client's circuit breaker refused it
  kOther,                    // anything else: TLS, a proxy, a request that could not be signed
};

struct AttemptResult {
  bool answered = false;        // the service sent a status line
  std::optional<NoAnswer> why;  // when !answered: why no answer came
  int statusCode = 0;           // when answered
  std::string code;             // of an error answer: the service's error code
  std::string requestId;        // of an error answer: its "opc-request-id"
  std::string message;          // of an error answer: the service's message

  // The service answered with a status from 400 to 599.
  bool isErrorAnswer() const { return answered && statusCode >= 400 && statusCode <= 599; }
  // The service answered with any other status.
  bool succeeded() const { return answered && !isErrorAnswer(); }
};

}  // namespace oci
