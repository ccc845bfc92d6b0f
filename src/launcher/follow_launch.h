// OCI_WAIT_FOR_RUNNING: what follows a launch OCI accepted. The instance the launch created (by
// its id, never by name) is read every kFollowPollInterval until it is RUNNING, TERMINATING or
// TERMINATED, for at most kFollowLimit; each change of its state is logged once, and each change
// of a read's error. Then:
//   RUNNING: its primary VNIC's addresses (ListVnicAttachments, GetVnic) and the image's login
//     user (GetImage on the settings' image) make one line and a notice with a ssh login line,
//     or, without a public IP, how to add one. A failed read there only leaves its facts out.
//   TERMINATING or TERMINATED: a line with the instance's id and a failure notice; the attempt
//     failed after all.
//   anything else when the time is up (reads that kept failing, an answer without a state): a
//     line and a notice that the instance exists but its state is unknown.
// Only a clear, decoded TERMINATING or TERMINATED turns the launch into a failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/logger.h"
#include "cloud/compute_results.h"
#include "launcher/cloud_operations.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::chrono::seconds kFollowPollInterval{10};
inline constexpr std::chrono::minutes kFollowLimit{15};

// Name (or id), state.
inline constexpr std::string_view kInstanceStateLine = "Instance %s is %s";
inline constexpr std::string_view kInstanceReadFailedLine = "Error reading instance %s: %v";
inline constexpr std::string_view kCannotFollowLine =
    "The launch answer names no instance id: the new instance cannot be followed";
// Name, domain, shape, OCPUs, memory, public IP (or kNoPublicIp), private IP.
inline constexpr std::string_view kInstanceRunningLine =
    "Instance %s is running in %s: %s with %s OCPUs and %s GB, public IP %s, private IP %s";
inline constexpr std::string_view kNoPublicIp = "none";
inline constexpr std::string_view kUnknownAddress = "unknown";
// Name, id, state.
inline constexpr std::string_view kTerminatedLine =
    "Instance %s (%s) is %s: OCI ended it after accepting the launch";
// Name, id, minutes, the last state or read error.
inline constexpr std::string_view kStateUnknownLine =
    "Instance %s (%s) exists but its state is unknown after %d minutes (last: %s)";

inline constexpr std::string_view kRunningTitle = "## \u2705 OCI Instance Running";
inline constexpr std::string_view kStateUnknownTitle = "## \u2753 OCI Instance State Unknown";
inline constexpr std::string_view kLoginFormat = "ssh %s@%s";
inline constexpr std::string_view kUnknownUserFormat =
    "The login user of %s is unknown here: the image's documentation gives it.";
inline constexpr std::string_view kAddPublicIpAdvice =
    "The instance has no public IP. Set OCI_ASSIGN_PUBLIC_IP=true for the next launch, or in "
    "the console open the instance's VNIC, IPv4 addresses, Edit, and add an ephemeral public IP.";
inline constexpr std::string_view kTerminatedPostscript =
    "The instance %s was accepted and then terminated after the launch (%s).";

// The user an image's operating system logs in as: "ubuntu" for Canonical Ubuntu, "opc" for
// Oracle Linux and its derivatives; "" when unknown.
std::string loginUser(std::string_view operatingSystem);

struct FollowedLaunch {
  enum class State {
    kUnnamed,  // the launch answer named no instance: nothing was read
    kRunning,
    kTerminated,  // TERMINATING or TERMINATED
    kUnknown,     // kFollowLimit passed without a settled state
  };
  State state = State::kUnnamed;
  // The notice for every channel; absent for kUnnamed.
  std::optional<Message> notice = std::nullopt;
};

// Follows `launched` as above through `cloud`, waiting on `sleeper` and timing on `clock`.
FollowedLaunch followLaunch(const Config& settings, const Launched& launched,
                            CloudOperations& cloud, const Clock& clock, Sleeper& sleeper,
                            Logger& logger);

}  // namespace oci
