/*
 * Filters the listed instances by shape and state and, once MaxInstances or more are left, builds
 * the text that stops the attempt.
 */
#include "launcher/census.h"

#include "base/format.h"

namespace oci {
namespace {

constexpr std::string_view kLimitReached =
    "Already have an instance(s) %v in state(s) (respectively) %v. User: %v\n";
constexpr std::string_view kTerminated = "TERMINATED";

}  // namespace

std::vector<Instance> countedInstances(const Config& cfg, const std::vector<Instance>& instances) {
  std::vector<Instance> counted;
  for (const Instance& instance : instances) {
    if (instance.shape != cfg.Shape || instance.lifecycleState == kTerminated) continue;
    counted.push_back(instance);
  }
  return counted;
}

std::string checkExistingInstances(const Config& cfg, const std::vector<Instance>& instances) {
  std::vector<std::string> displayNames;
  std::vector<std::string> states;
  for (const Instance& instance : countedInstances(cfg, instances)) {
    displayNames.push_back(instance.displayName);
    states.push_back(instance.lifecycleState);
  }
  // The cast keeps the comparison signed: with a limit of 0 or less, a count of 0 is not below it,
  // so the message is returned even without instances.
  if (static_cast<int64_t>(displayNames.size()) < cfg.MaxInstances) return {};
  return format(kLimitReached, {displayNames, states, cfg.UserID});
}

}  // namespace oci
