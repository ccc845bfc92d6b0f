// The Limits service's one read the setup check makes: how much of a service limit the tenancy
// still has, in one availability domain or in the region. A signed GET on the Limits client
// (limits.<region>.<realm domain>, API version 20181025) under the default schedule, unless the
// client's schedule says otherwise; it changes nothing.
//
// A failure is the call's error with what the service answered (call_result.h): OCI answers 404
// for a limit without availability data. A member the answer leaves out reads as absent; one of
// another JSON type is a decoding error naming it. The answer is decoded through answer_decoder.h,
// so its memory stays bounded whatever the service sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloud/call_result.h"
#include "cloud/service_client.h"

namespace oci {

// OCI's scope of a limit shows in its name: "standard-a1-core-regional-count" counts across the
// region, "standard-a1-core-count" in each availability domain.
bool isRegionalLimit(std::string_view limitName);

struct ResourceAvailability {
  std::optional<double> used{}, available{};
};

// GET /20181025/services/compute/limits/{limitName}/resourceAvailability?compartmentId=…, with
// &availabilityDomain=… when one is given (AD-scoped limits only).
CallResult<ResourceAvailability> GetResourceAvailability(
    ServiceClient& limits, const std::string& limitName, const std::string& compartmentId,
    std::optional<std::string> availabilityDomain);

}  // namespace oci
