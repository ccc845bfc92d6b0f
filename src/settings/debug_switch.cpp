/*
 * Compares the variable's exact text, so "False", "no" or a single blank still turns diagnostics
 * on.
 */
#include "settings/debug_switch.h"

namespace oci {

bool debugWanted(const Environment& environment) {
  const auto value = environment.get(kDebugVariable);
  return value && !value->empty() && *value != "0" && *value != "false";
}

}  // namespace oci
