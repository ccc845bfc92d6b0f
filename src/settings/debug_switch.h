// The one switch for diagnostics: OCI_LAUNCHER_DEBUG. Set (to anything but "", "0" or "false"),
// the credential chain logs why each of its sources could not answer, and the cloud clients and
// the metadata service log one line per request they send. Read where a log is chosen, so a
// value from .env counts from the attempt that applied it.
#pragma once

#include <string_view>

#include "base/environment.h"

namespace oci {

inline constexpr std::string_view kDebugVariable = "OCI_LAUNCHER_DEBUG";

bool debugWanted(const Environment& environment);

}  // namespace oci
