// The host capacity of each domain the launcher tries, as OCI's capacity report
// (CreateComputeCapacityReport, which creates nothing) tells it for the configured shape and size:
// one line per domain, in the order the launcher tries them.
//
//   ok    AVAILABLE
//   warn  OUT_OF_HOST_CAPACITY: nothing to fix, it is why the launcher waits
//   warn  HARDWARE_NOT_SUPPORTED: OCI_AVAILABILITY_DOMAIN= the domains whose report says the
//         hardware is there (the region's other domains when none tried is)
//   warn  a report that failed or says anything else: the launcher does not depend on it
//
// Never a FAIL: a launch does not need the report, and capacity changes by the minute.
#pragma once

#include "check/check_state.h"

namespace oci {

void checkCapacity(CheckState& state);

}  // namespace oci
