// Call outcomes as the retry schedule and the circuit breaker see them, made without a request.
#pragma once

#include <optional>
#include <string>

#include "oci/call_outcome.h"

namespace oci::testing {

// An answer with `status`; for 400 to 599 with the service's error (code, request id, message).
inline CallOutcome answer(int status, std::string code = "", std::string requestId = "",
                          std::string message = "") {
  HttpResponse response;
  response.statusCode = status;
  std::optional<ApiError> error;
  if (isErrorStatus(status)) {
    error.emplace();
    error->statusCode = status;
    error->code = std::move(code);
    error->opcRequestId = std::move(requestId);
    error->message = std::move(message);
  }
  return CallOutcome(std::move(response), std::move(error));
}

// Sent, and the transport got no answer.
inline CallOutcome noAnswer(TransportFailure failure) {
  return NoAnswer{NoAnswer::Stage::kSent, Error("no answer"), failure};
}

inline CallOutcome refused() {
  return NoAnswer{NoAnswer::Stage::kRefused, Error("circuit breaker is open")};
}

inline CallOutcome notSent() {
  return NoAnswer{NoAnswer::Stage::kNotSent, Error("can not sign")};
}

}  // namespace oci::testing
