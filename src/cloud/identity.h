// The one Identity operation the program uses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/call_result.h"
#include "cloud/service_client.h"

namespace oci {

// The most availability domains a region has; a longer list is no region's.
inline constexpr size_t kMostDomainsOfARegion = 16;

// The names of a listing worth a launch each: every name, each once, in the order first listed.
// Fails, naming the element (from 0), when one is empty, or when the list is longer than
// kMostDomainsOfARegion: a launch into a nameless domain, or hundreds of launches in one
// attempt, would follow an answer that cannot be right.
Result<std::vector<std::string>> usableDomainNames(std::vector<std::string> listed);

// The names of the availability domains of `compartmentId`, in the service's order (one page;
// the service does not page this list), as usableDomainNames gives them. Up to 8 attempts by
// default. An object whose "name" is missing, null or empty is a malformed answer, as is a list
// usableDomainNames refuses; a null body is the empty list. Errors, after "failed to list
// availability domains: ", with what the service answered the last attempt: the call's error,
// or why the body did not decode.
CallResult<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                             const std::string& compartmentId);

}  // namespace oci
