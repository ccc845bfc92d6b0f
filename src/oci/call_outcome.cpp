#include "oci/call_outcome.h"

namespace oci {

const HttpResponse* CallOutcome::response() const {
  const auto* answer = std::get_if<Answer>(&value_);
  return answer != nullptr ? &answer->response : nullptr;
}

const ApiError* CallOutcome::apiError() const {
  const auto* answer = std::get_if<Answer>(&value_);
  return answer != nullptr && answer->apiError ? &*answer->apiError : nullptr;
}

const NoAnswer* CallOutcome::noAnswer() const {
  return std::get_if<NoAnswer>(&value_);
}

Status CallOutcome::status() const {
  if (const NoAnswer* none = noAnswer()) return fail(none->error);
  if (const ApiError* error = apiError()) return fail(error->text());
  if (response()->bodyError) return fail(*response()->bodyError);
  return {};
}

std::optional<TransportFailure> CallOutcome::transportFailure() const {
  if (const NoAnswer* none = noAnswer()) {
    if (none->stage == NoAnswer::Stage::kSent) return none->failure;
    return std::nullopt;
  }
  if (apiError() == nullptr && response()->bodyError) return response()->bodyError->failure();
  return std::nullopt;
}

}  // namespace oci
