// The census before any launch: the tenancy's instances of the wanted shape that are not
// terminated. When there are already MaxInstances of them (or more), the attempt stops with
// this message; it keeps a program running for days from launching past the user's limit.
#pragma once

#include <string>
#include <vector>

#include "cloud/compute_results.h"
#include "settings/config.h"

namespace oci {

// Empty when launching may go on. Otherwise
//   "Already have an instance(s) [a b] in state(s) (respectively) [RUNNING STOPPED]. User: <id>\n"
// listing the counted instances in list order. An instance counts when its shape equals the
// settings' Shape exactly (letter case too) and its state is not exactly "TERMINATED".
// MaxInstances 0 or less stops every attempt, with [] for both lists when nothing counts.
std::string checkExistingInstances(const Config& cfg, const std::vector<Instance>& instances);

// The instances that count against MaxInstances, by the rule above, in list order.
std::vector<Instance> countedInstances(const Config& cfg, const std::vector<Instance>& instances);

}  // namespace oci
