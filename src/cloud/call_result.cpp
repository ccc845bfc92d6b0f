/*
 * Joins an error with what the service answered, and keeps the two together when a prefix is
 * added.
 */
#include "cloud/call_result.h"

#include <utility>

namespace oci {

CallError callError(const CallOutcome& outcome, Error error) {
  CallError failure(std::move(error));
  // Each field is filled only when the outcome holds it.
  if (const HttpResponse* response = outcome.response()) failure.httpStatus = response->statusText;
  if (const ApiError* api = outcome.apiError()) failure.apiError = *api;
  return failure;
}

std::optional<CallError> failureOf(const CallOutcome& outcome) {
  auto status = outcome.status();
  if (status) return std::nullopt;
  return callError(outcome, std::move(status.error()));
}

CallError wrap(std::string prefix, CallError error) {
  // Wrapping yields a plain Error, so the service's answer is carried over separately.
  Error wrapped = Error::wrap(std::move(prefix), error);
  return CallError(std::move(wrapped), std::move(error.httpStatus), std::move(error.apiError));
}

}  // namespace oci
