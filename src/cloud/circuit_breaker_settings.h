// Which clients carry a circuit breaker (circuit_breaker.h) and how it speaks. By default the
// Identity client has one and the Compute client has none; the client builder says which is
// which (givenByDefault). The environment then decides:
//
//   OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED  "true" in any letter case: every client gets a
//                                           breaker, and its texts name no service (the first
//                                           line reads "… not sent to the  service.");
//                                           "false" in any letter case: no client gets one;
//                                           anything else, or unset: the default above.
//   OCI_SDK_CIRCUITBREAKER_NUM_HISTORY_RESPONSE  a positive decimal integer: how many recent
//                                           error answers a breaker keeps for its refusal
//                                           texts; anything else, or unset: 5.
//
// Both are read when a client is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"

namespace oci {

inline constexpr std::string_view kCircuitBreakerSwitchVariable =
    "OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED";
inline constexpr std::string_view kCircuitBreakerHistoryVariable =
    "OCI_SDK_CIRCUITBREAKER_NUM_HISTORY_RESPONSE";

inline constexpr std::string_view kDefaultCircuitBreakerName = "DefaultCircuitBreaker";
inline constexpr int kDefaultCircuitBreakerHistory = 5;

struct CircuitBreakerSettings {
  std::string name{kDefaultCircuitBreakerName};
  // The service in the refusal's first line; empty for a breaker that the switch gave.
  std::string serviceName;
  // How many of the latest error answers the refusal texts show; 0 or less keeps none.
  int historySize = kDefaultCircuitBreakerHistory;

  bool operator==(const CircuitBreakerSettings&) const = default;
};

// The breaker of a client of `serviceName` ("Identity", "Compute"), or nullopt for none.
std::optional<CircuitBreakerSettings> circuitBreakerFor(std::string_view serviceName,
                                                        bool givenByDefault,
                                                        const Environment& environment);

}  // namespace oci
