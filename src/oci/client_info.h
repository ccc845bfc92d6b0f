// How the program names itself to the cloud: the product token and version in "opc-client-info"
// and an ApiError's client version, and the "User-Agent" header, so the service's logs (and
// Oracle support) can tell its requests apart.
#pragma once

#include <string>
#include <string_view>

#include "base/environment.h"

namespace oci {

inline constexpr std::string_view kProductToken = "oci-launcher";
// Its value, when set and not empty, is added to every User-Agent after a blank.
inline constexpr std::string_view kAppendUserAgentVariable = "OCI_SDK_APPEND_USER_AGENT";

// The project's version as the build names it: "0.1.0".
std::string_view clientVersion();

// "oci-launcher/0.1.0"
std::string clientInfo();

// "oci-launcher/0.1.0 (linux/x86_64; gcc/12.2.0)": the operating system, the processor
// architecture and the compiler the program was built for, then " " and the value of
// OCI_SDK_APPEND_USER_AGENT when that is set and not empty.
std::string userAgent(const Environment& environment);

}  // namespace oci
