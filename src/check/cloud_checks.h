// The signed, read-only checks against the tenancy, in order: authentication (a signed
// ListAvailabilityDomains), the configured availability domains, the subnet, the image and the
// shape, the boot volume, the census the launcher takes before launching, and the service limits
// a launch counts against (limit_checks.h). Nothing is launched or changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/check_state.h"
#include "cloud/setup_reads.h"

namespace oci {

// The region an OCID names ("ocid1.subnet.oc1.eu-frankfurt-1.aaaa…" names eu-frankfurt-1),
// nullopt when its region part is empty (tenancies, users and some images have none) or it is
// no OCID.
std::optional<std::string> regionOfOcid(std::string_view ocid);

// "a, b, c" (or joined by `separator`), or "none" for no items.
std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ");

// The advice to try only `domains`: "set OCI_AVAILABILITY_DOMAIN=a,b", the items joined by ","
// alone, since a blank would be part of a name. REQUIRES: !domains.empty().
std::string setDomainsAdvice(const std::vector<std::string>& domains);

// A bound or a setting as the service and the settings write it: whole, or with one decimal;
// beyond 2^53, the shortest numeral that reads back as it (1e+300); an infinity or NaN as
// +Inf, -Inf or NaN.
std::string number(double value);

// The line for a read that failed: a 404 names the OCID's likely cause (another region's, a
// typo, a policy), anything else the service's refusal.
void reportReadFailure(CheckState& state, std::string_view topic, std::string_view variable,
                       const std::string& ocid, const CallError& failure);

// The domains the launcher will try: the settings' or, when they name none, all listed.
const std::vector<std::string>& triedDomains(const CheckState& state);

// Writes every line; a refused authentication ends the checks that need it, which are all the
// others here.
void checkCloud(CheckState& state);

}  // namespace oci
