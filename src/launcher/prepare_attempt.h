// The first half of an attempt: everything it needs before it talks to the cloud. The settings
// are loaded (.env, then the environment), the credentials chosen (credentials/
// config_provider.h: the fallback line and, with the debug switch, its reasons are logged here),
// then the Compute and the Identity client built with the choice's signer, in this order; the
// first failure ends the preparation with the line the attempt logs for it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/cloud_operations.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kLoadSettingsFailed = "Error loading config: %v";
inline constexpr std::string_view kLoadCredentialsFailed = "Error building config provider: %v";
inline constexpr std::string_view kComputeClientFailed = "Error creating compute client: %v";
inline constexpr std::string_view kIdentityClientFailed = "Error creating identity client: %v";

struct PreparedAttempt {
  Config settings;
  // Calls through the attempt's clients, which sign with its credentials; owns them all.
  std::unique_ptr<CloudOperations> cloud;
};

struct PreparationFailure {
  std::string line;  // the one line to log: one of the four texts above, filled
  // The settings, when the failure came after they loaded (credentials or clients).
  std::optional<Config> settings;
};

// The prepared attempt, or why there is none.
std::expected<PreparedAttempt, PreparationFailure> prepareAttempt(Services& services);

}  // namespace oci
