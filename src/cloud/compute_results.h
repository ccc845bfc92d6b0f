// What the Compute operations (compute.h, instance_reads.h, setup_reads.h) hand back to a
// launch attempt. Kept apart from the operations so that the attempt's interface does not pull
// in the cloud clients.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloud/call_result.h"

namespace oci {

// An instance's size as its "shapeConfig" gives it.
struct InstanceSize {
  double ocpus = 0;
  double memoryInGBs = 0;

  bool operator==(const InstanceSize&) const = default;
};

// The members of an instance record that the census reads. A member the service left out (or
// sent as null) is the empty text.
struct Instance {
  std::string shape;
  std::string lifecycleState;
  std::string displayName;
  // Absent when "shapeConfig" is missing, null, not an object, or lacks either number: only the
  // Always Free guard reads it, and it must not fail a listing the census can do without.
  std::optional<InstanceSize> size = std::nullopt;

  bool operator==(const Instance&) const = default;
};

// A launch that created the instance.
struct Launched {
  std::string httpStatus;  // the status line of the service's answer ("200 OK")
  // The new instance as the answer describes it; empty when the answer left them out or did not
  // decode, for the instance exists all the same.
  std::string id = {};
  std::string displayName = {};
  std::string availabilityDomain = {};
};

// The states of an instance that the follow-up of a launch tells apart (beside kTerminatedState,
// compute.h).
inline constexpr std::string_view kRunningState = "RUNNING";
inline constexpr std::string_view kTerminatingState = "TERMINATING";

// One instance as GetInstance describes it (cloud/instance_reads.h).
struct InstanceDetails {
  std::string id = {};
  std::string displayName = {};
  std::string availabilityDomain = {};
  std::string lifecycleState = {};
  std::string shape = {};
  std::string imageId = {};
  std::optional<InstanceSize> size = std::nullopt;  // as Instance::size
};

// How a VNIC is attached to an instance (ListVnicAttachments).
struct VnicAttachment {
  std::string id, instanceId, vnicId, lifecycleState;
};

// A VNIC's addresses (GetVnic); `publicIp` is empty when it has none.
struct Vnic {
  std::string publicIp, privateIp, lifecycleState;
  bool isPrimary = false;
};

struct Image {
  std::string id = {};
  std::string displayName = {};
  std::string operatingSystem = {};
  std::string operatingSystemVersion = {};
  std::string lifecycleState = {};
};

// A launch: created, or the call's error with what the service answered (call_result.h): the
// status line whenever an answer came ("500 Internal Server Error"), its ApiError, kept whole,
// for a status from 400 to 599.
using LaunchOutcome = CallResult<Launched>;

}  // namespace oci
