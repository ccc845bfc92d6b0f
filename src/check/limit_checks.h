// The service limits a launch counts against, read before any launch: OCI refuses a launch that
// would pass one with 400 LimitExceeded ("The following service limits were exceeded: …"), an
// error that ends the attempt in the domain where it comes, so that no domain after it is tried.
//
// For each of the shape's quotaNames (ListShapes) the Limits service tells what is still
// available: once for a regional limit (its name has "-regional-"), in each domain the launcher
// tries for the others. A domain has room when every limit there has at least what the launch
// asks for. No domain with room is a FAIL naming the limit; some domains without it, a warning
// with the OCI_AVAILABILITY_DOMAIN that keeps those with room. A read that fails, or an answer
// without "available", never fails the check: one warning says why, and the launch is not
// judged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/check_state.h"
#include "cloud/limits.h"

namespace oci {

// What a launch asks of the limits, and where.
struct LimitQuestion {
  std::vector<std::string> limitNames{};  // the shape's quotaNames, in their order
  double ocpus = 0, memoryInGBs = 0;      // the size a launch counts as
  std::vector<std::string> domains{};     // the domains tried, in the launcher's order
};

// One line of the verdict.
struct LimitFinding {
  Verdict verdict = Verdict::kOk;
  std::string found{}, advice{};
  bool lacksRoom = false;  // some domain tried has no room for the launch

  bool operator==(const LimitFinding&) const = default;
};

// The availability of one limit in one domain (nullopt: in the region).
using AvailabilityReader = std::function<CallResult<ResourceAvailability>(
    const std::string& limitName, const std::optional<std::string>& domain)>;

// The verdict on `question`, reading each limit at most once per domain (once in all for a
// regional one) and no further after a read that fails. Empty when there is nothing to judge
// (no limit names, or no domain).
std::vector<LimitFinding> judgeLimits(const LimitQuestion& question,
                                      const AvailabilityReader& read);

// Needs the shape the shape check found and the Limits client; writes the "limits" lines, and,
// when some domain lacks room, one more naming the census's instances, which use the limits.
void checkLimits(CheckState& state);

}  // namespace oci
