/*
 * Works out from the environment and the builder's default whether a client gets a circuit breaker
 * and with which settings. The switch is looked at first, and the history size is read only once a
 * breaker is certain.
 */
#include "cloud/circuit_breaker_settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "cloud/environment_switch.h"
#include "settings/value_syntax.h"

namespace oci {
namespace {

// Falls back to the default for text that does not parse and for 0 or negative numbers, and caps
// large ones: 99999999999 becomes INT_MAX instead of wrapping in the cast.
int historySizeFromEnvironment(const Environment& environment) {
  const std::optional<std::string> text = environment.get(kCircuitBreakerHistoryVariable);
  if (!text) return kDefaultCircuitBreakerHistory;
  const Result<int64_t> number = parseDecimalInteger(*text, 64);
  if (!number || *number <= 0) return kDefaultCircuitBreakerHistory;
  // A history longer than any client's life of answers is the same as an unbounded one.
  return static_cast<int>(std::min<int64_t>(*number, std::numeric_limits<int>::max()));
}

}  // namespace

std::optional<CircuitBreakerSettings> circuitBreakerFor(std::string_view serviceName,
                                                        bool givenByDefault,
                                                        const Environment& environment) {
  const std::optional<bool> switched =
      environmentSwitch(environment, kCircuitBreakerSwitchVariable);
  // An empty optional does not equal false, so an unset or unrecognized switch passes this line
  // and leaves the choice to givenByDefault.
  if (switched == false) return std::nullopt;
  if (!switched && !givenByDefault) return std::nullopt;
  CircuitBreakerSettings settings;
  settings.historySize = historySizeFromEnvironment(environment);
  // A set switch can only be true here, and then serviceName stays empty.
  if (!switched) settings.serviceName = std::string(serviceName);
  return settings;
}

}  // namespace oci
