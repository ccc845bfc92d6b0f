// The settings of one attempt, built from nothing: .env in the working directory is applied to
// the environment (variables already present win), a record is filled from the environment by
// configFields(), and the record is validated.
#pragma once

#include "base/environment.h"
#include "base/error.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kEnvironmentFileName = ".env";

// A validated record, or the first failing step's error exactly as that step worded it: the
// file or syntax error of .env (a missing .env fails even when every setting is already in the
// environment), the "env: …" list of values that do not convert, or validate()'s rule.
Result<Config> loadConfig(Environment& environment);

}  // namespace oci
