// How one attempt of a cloud call ended: the service answered, or no answer came, and why. The
// signed call (signed_call.h) makes one per attempt; the retry schedule and the circuit breaker
// judge it with functions of their own, and the operations read the answer from it.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "base/error.h"
#include "http/http.h"
#include "oci/api_error.h"

namespace oci {

struct NoAnswer {
  enum class Stage {
    kNotSent,  // the request could not be formed or signed
    kRefused,  // the client's circuit breaker refused to send it
    kSent,     // it went to the transport, which got no answer
  };
  Stage stage;
  Error error;  // the text a user reads: for kSent the transport's, unchanged
  TransportFailure failure = TransportFailure::kOther;  // kSent: what kept the answer away
};

class CallOutcome {
 public:
  // The service answered: a status line came back. `apiError` is set exactly for statuses 400
  // to 599.
  CallOutcome(HttpResponse response, std::optional<ApiError> apiError)
      : value_(Answer{std::move(response), std::move(apiError)}) {}
  CallOutcome(NoAnswer noAnswer) : value_(std::move(noAnswer)) {}

  // The answer exactly when one came, with its status, headers and body.
  const HttpResponse* response() const;
  // The service's error, for statuses 400 to 599.
  const ApiError* apiError() const;
  const NoAnswer* noAnswer() const;

  // Ok exactly when the service answered with a status outside 400 to 599 and its body arrived
  // whole. Otherwise the error a user reads: the ApiError's text, the body's error
  // (HttpResponse::bodyError) or the no-answer error.
  Status status() const;

  // Why no whole answer came, when the transport was the reason: a request sent without an
  // answer, or an answer outside 400 to 599 whose body broke off. nullopt otherwise.
  std::optional<TransportFailure> transportFailure() const;

 private:
  struct Answer {
    HttpResponse response;
    std::optional<ApiError> apiError;
  };
  std::variant<Answer, NoAnswer> value_;
};

}  // namespace oci
