// What a cloud operation hands back: its value, or a CallError, which is the error a user reads
// together with what the service answered the call. A caller that must tell failures apart (the
// attempt's end, the setup check's lines) reads the answer's status line and the service's
// error from it, never from the text.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/error.h"
#include "oci/api_error.h"
#include "oci/call_outcome.h"

namespace oci {

struct CallError : Error {
  // Any error is a CallError of a call that got no answer. Not explicit, so that `fail(...)`
  // returns from an operation whose result is a CallResult.
  CallError(Error error, std::optional<std::string> status = std::nullopt,
            std::optional<ApiError> error400to599 = std::nullopt)
      : Error(std::move(error)),
        httpStatus(std::move(status)),
        apiError(std::move(error400to599)) {}

  // The status line of the service's last answer ("429 Too Many Requests") whenever one came,
  // also when its body did not decode; absent when none came (connection, TLS, time-out, the
  // circuit breaker, a request never sent).
  std::optional<std::string> httpStatus;
  // The service's error, kept whole, when it answered with a status from 400 to 599; the text
  // above then holds its text (after the operation's prefix, if any).
  std::optional<ApiError> apiError;
};

template <class T>
using CallResult = std::expected<T, CallError>;

// `error`, for a call that ended with `outcome`, with what the service answered it.
CallError callError(const CallOutcome& outcome, Error error);

// The error of a call whose outcome gave no readable answer (outcome.status() fails), or
// nullopt when there is an answer to read.
std::optional<CallError> failureOf(const CallOutcome& outcome);

// `error` behind `prefix`, as the %w of the operations' messages wraps it ("failed to list
// instances: " + its text, the error kept as the cause); what the service answered is kept.
CallError wrap(std::string prefix, CallError error);

}  // namespace oci
