// The one Identity operation the program uses.
#pragma once

#include <string>
#include <vector>

#include "cloud/call_result.h"
#include "cloud/service_client.h"

namespace oci {

// The names of the availability domains of `compartmentId`, in the service's order (one page;
// the service does not page this list). Up to 8 attempts by default. An object without "name"
// (or with null) gives the empty name; a null body is the empty list. Errors, after
// "failed to list availability domains: ", with what the service answered the last attempt: the
// call's error, or why the body did not decode.
CallResult<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                             const std::string& compartmentId);

}  // namespace oci
