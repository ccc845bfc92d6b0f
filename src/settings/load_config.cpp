/*
 * Carries out three steps in a fixed order, because parsing reads the variables that the .env step
 * has just added, and validation judges the record that parsing filled.
 */
#include "settings/load_config.h"

#include "settings/env_file.h"
#include "settings/parse_environment.h"

namespace oci {

Result<Config> loadConfig(Environment& environment) {
  if (auto applied = loadEnvironmentFile(std::string(kEnvironmentFileName), environment);
      !applied) {
    return fail(applied.error());
  }
  Config cfg;
  if (auto parsed = parseEnvironment(cfg, configFields(), environment); !parsed) {
    return fail(parsed.error());
  }
  if (auto valid = cfg.validate(); !valid) return fail(valid.error());
  return cfg;
}

}  // namespace oci
