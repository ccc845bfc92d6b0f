// The on/off switches that the environment gives the cloud clients
// (OCI_SDK_DEFAULT_RETRY_ENABLED, OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED). They take exactly the
// words "true" and "false" in any letter case; any other value, like no value, leaves the
// clients' own defaults, so a mistyped switch never turns a feature off by accident.
#pragma once

#include <optional>
#include <string_view>

#include "base/environment.h"

namespace oci {

// true or false for "true" or "false" in any letter case ("TRUE", "fAlSe"); nullopt when the
// variable is absent or holds anything else ("1", "yes", " true", "").
std::optional<bool> environmentSwitch(const Environment& environment, std::string_view name);

}  // namespace oci
