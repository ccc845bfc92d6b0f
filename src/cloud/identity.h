// The one Identity operation the program uses.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/service_client.h"

namespace oci {

// The names of the availability domains of `compartmentId`, in the service's order (one page;
// the service does not page this list). Up to 8 attempts by default. An object without "name"
// (or with null) gives the empty name; a null body is the empty list. Errors, after
// "failed to list availability domains: ": the call's error, or why the body did not decode.
Result<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                         const std::string& compartmentId);

// The same call with its last attempt's outcome kept beside the names, for a caller that must
// tell the service's refusal (a 401, say) from other failures.
struct DomainListing {
  CallOutcome outcome;
  Result<std::vector<std::string>> names;  // exactly what ListAvailabilityDomains returns
};
DomainListing listAvailabilityDomainsKeepingOutcome(ServiceClient& identity,
                                                    const std::string& compartmentId);

}  // namespace oci
