// What the two Compute operations (compute.h) hand back to a launch attempt. Kept apart from the
// operations so that the attempt's interface does not pull in the cloud clients.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "oci/api_error.h"

namespace oci {

// The members of an instance record that the census reads. A member the service left out (or
// sent as null) is the empty text.
struct Instance {
  std::string shape;
  std::string lifecycleState;
  std::string displayName;

  bool operator==(const Instance&) const = default;
};

struct LaunchOutcome {
  Status status;  // no error exactly when the instance was created
  // The status line of the service's answer ("500 Internal Server Error") whenever the service
  // answered; absent when no answer came (connection, TLS, time-out, a request never sent).
  std::optional<std::string> httpStatus;
  // The service's error, kept whole, when it answered with a status from 400 to 599.
  std::optional<ApiError> apiError;
};

}  // namespace oci
