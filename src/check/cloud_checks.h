// The signed, read-only checks against the tenancy, in order: authentication (a signed
// ListAvailabilityDomains), the configured availability domains, the subnet, the image and the
// shape, the boot volume, and the census the launcher takes before launching. Nothing is
// launched or changed.
#pragma once

#include <optional>
#include <string>

#include "check/check_state.h"

namespace oci {

// The region an OCID names ("ocid1.subnet.oc1.eu-frankfurt-1.aaaa…" names eu-frankfurt-1),
// nullopt when its region part is empty (tenancies, users and some images have none) or it is
// no OCID.
std::optional<std::string> regionOfOcid(std::string_view ocid);

// Writes every line; a refused authentication ends the checks that need it, which are all the
// others here.
void checkCloud(CheckState& state);

}  // namespace oci
