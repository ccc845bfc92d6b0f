// What the two Compute operations (compute.h) hand back to a launch attempt. Kept apart from the
// operations so that the attempt's interface does not pull in the cloud clients.
#pragma once

#include <optional>
#include <string>

#include "cloud/call_result.h"

namespace oci {

// The members of an instance record that the census reads. A member the service left out (or
// sent as null) is the empty text.
struct Instance {
  std::string shape;
  std::string lifecycleState;
  std::string displayName;

  bool operator==(const Instance&) const = default;
};

// A launch that created the instance.
struct Launched {
  std::string httpStatus;  // the status line of the service's answer ("200 OK")
};

// A launch: created, or the call's error with what the service answered (call_result.h): the
// status line whenever an answer came ("500 Internal Server Error"), its ApiError, kept whole,
// for a status from 400 to 599.
using LaunchOutcome = CallResult<Launched>;

}  // namespace oci
