// With OCI_ALWAYS_FREE_ONLY, what the launcher's Always Free guard (launcher/free_allowance.h)
// will make of the setup: judged with the guard's own figures and arithmetic. Without the
// setting both write nothing.
#pragma once

#include <vector>

#include "check/check_state.h"
#include "cloud/compute_results.h"

namespace oci {

// From the settings alone: FAIL for a shape outside the allowance, an A1 size that alone passes
// it, a boot volume larger than all the block storage; each with advice that says what fits.
void checkAlwaysFreeSize(CheckState& state);

// From the census's instances: what already uses the allowance of the shape, by name; ok when
// the launch fits beside it, warn when the guard would withhold it. Nothing for a shape outside
// the allowance (checkAlwaysFreeSize failed it).
void checkAlwaysFreeUse(CheckState& state, const std::vector<Instance>& instances);

}  // namespace oci
