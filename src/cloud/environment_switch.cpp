/*
 * Looks the variable up once and compares its whole text, untrimmed, with the two words; absent
 * and unknown values both end as nullopt.
 */
#include "cloud/environment_switch.h"

#include <string>

#include "base/ascii.h"

namespace oci {
std::optional<bool> environmentSwitch(const Environment& environment, std::string_view name) {
  const std::optional<std::string> value = environment.get(name);
  if (!value) return std::nullopt;
  if (equalsIgnoringCase(*value, "true")) return true;
  if (equalsIgnoringCase(*value, "false")) return false;
  return std::nullopt;
}

}  // namespace oci
