/*
 * Does for a Settings record what loadConfig does for a Config: the field table comes from
 * settingsFields(), and the first step to fail ends the load with its error.
 */
#include "settings/load_settings.h"

#include "settings/env_file.h"
#include "settings/parse_environment.h"

namespace oci {

Result<Settings> loadSettings(Environment& environment) {
  if (auto applied = loadEnvironmentFile(std::string(kEnvironmentFileName), environment);
      !applied) {
    return fail(applied.error());
  }
  Settings cfg;
  if (auto parsed = parseEnvironment(cfg, settingsFields(), environment); !parsed) {
    return fail(parsed.error());
  }
  if (auto valid = cfg.validate(); !valid) return fail(valid.error());
  return cfg;
}

}  // namespace oci
