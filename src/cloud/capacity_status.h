// What a capacity report (capacity_report.h) hands back. Kept apart from the operation so that the
// attempt's interface does not pull in the cloud clients.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oci {

// The availabilityStatus texts of OCI's report.
inline constexpr std::string_view kCapacityAvailable = "AVAILABLE";
inline constexpr std::string_view kCapacityOutOfHost = "OUT_OF_HOST_CAPACITY";
inline constexpr std::string_view kCapacityHardwareNotSupported = "HARDWARE_NOT_SUPPORTED";

// What the report says of the one shape it was asked about: the first element of
// "shapeAvailabilities". A member the service left out stays as it is here.
struct CapacityReport {
  std::string availabilityStatus;        // "" when the answer gave none
  std::optional<double> availableCount;  // how many instances of the size fit, when told

  bool operator==(const CapacityReport&) const = default;
};

enum class HostCapacity {
  kHasCapacity,           // AVAILABLE
  kOutOfHostCapacity,     // OUT_OF_HOST_CAPACITY: a launch now would be refused for capacity
  kHardwareNotSupported,  // HARDWARE_NOT_SUPPORTED: the domain has no hosts of the shape
  kUnknown,               // any other text, or none: the report decides nothing
};

// The status as one of the above, compared exactly as OCI writes it.
inline HostCapacity hostCapacity(const CapacityReport& report) {
  const std::string& status = report.availabilityStatus;
  if (status == kCapacityAvailable) return HostCapacity::kHasCapacity;
  if (status == kCapacityOutOfHost) return HostCapacity::kOutOfHostCapacity;
  if (status == kCapacityHardwareNotSupported) return HostCapacity::kHardwareNotSupported;
  return HostCapacity::kUnknown;
}

}  // namespace oci
