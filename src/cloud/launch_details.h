// The body of a launch request, byte for byte: compact JSON, members in ascending byte order at
// every level, exactly these members and no others (subnet and image only inside
// "createVnicDetails" and "sourceDetails"). The instance boots from BootVolumeId when that is
// set, otherwise from ImageID, with the boot volume's size only when BootVolumeSizeInGbs > 0.
// Texts go as the settings hold them, empty ones too; the service's answer judges them. The VNIC
// asks for a public IP address exactly when AssignPublicIP is set ("assignPublicIp" true in
// place of false; nothing else changes).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "settings/config.h"

namespace oci {

// Error: "json: unsupported value: NaN" (or +Inf, -Inf) when OCPUS or MemoryInGbs is not a
// finite number; nothing may then be sent.
Result<std::string> launchDetailsJson(const Config& cfg, std::string_view domain,
                                      std::string_view displayName);

// "instance-20250131-0942": the local date, hour and minute of `now`.
std::string instanceDisplayName(std::chrono::system_clock::time_point now);

}  // namespace oci
