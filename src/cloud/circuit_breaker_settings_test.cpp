/*
 * Pins how the two environment variables and the builder's default combine into breaker settings.
 * One table varies the switch together with the service and its default; the other holds the
 * switch on and varies the history size. Each case gets its own fake environment, so no variable
 * carries over.
 */
#include "cloud/circuit_breaker_settings.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/fake_environment.h"

namespace oci {
namespace {

// Fills the struct by position, so the order of its members matters here.
CircuitBreakerSettings settings(std::string serviceName, int historySize) {
  return {std::string(kDefaultCircuitBreakerName), std::move(serviceName), historySize};
}

TEST(CircuitBreakerFor, TheSwitchGivesEveryClientANamelessBreakerOrNone) {
  struct Case {
    std::optional<std::string> switchValue;
    std::string_view service;
    bool givenByDefault;
    std::optional<CircuitBreakerSettings> expected;
  };
  // "yes" and "1" must behave like an unset switch: Identity keeps its named breaker and Compute
  // stays without one.
  const Case cases[] = {
      {std::nullopt, "Identity", true, settings("Identity", 5)},
      {std::nullopt, "Compute", false, std::nullopt},
      {"TRUE", "Identity", true, settings("", 5)},
      {"True", "Compute", false, settings("", 5)},
      {"false", "Identity", true, std::nullopt},
      {"FALSE", "Compute", false, std::nullopt},
      {"yes", "Identity", true, settings("Identity", 5)},
      {"1", "Compute", false, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FakeEnvironment environment;
    // An unset variable is left out of the map altogether, which is not the same as setting it to
    // an empty text.
    if (c.switchValue) {
      environment.variables[std::string(kCircuitBreakerSwitchVariable)] = *c.switchValue;
    }
    const auto chosen = circuitBreakerFor(c.service, c.givenByDefault, environment);
    const std::string label = c.switchValue.value_or("(unset)") + " for " + std::string(c.service);
    // Presence is compared first and stops the test on a mismatch, so neither optional is
    // dereferenced while empty.
    ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << label;
    if (chosen) {
      EXPECT_EQ(*chosen, *c.expected) << label;
    }
  }
}

TEST(CircuitBreakerFor, HistorySizeIsAPositiveIntegerFromTheEnvironmentOrFive) {
  struct Case {
    std::string value;
    int historySize;
  };
  // A plus sign and leading zeros are accepted, while spaces and trailing letters make the whole
  // text invalid. The last value fits 64 bits but not an int, so it must come back capped.
  const Case cases[] = {
      {"12", 12},
      {"1", 1},
      {"+3", 3},
      {"007", 7},
      {"0", 5},
      {"-4", 5},
      {"", 5},
      {" 6", 5},
      {"6s", 5},
      {"ten", 5},
      {"99999999999", INT_MAX},
  };
  for (const auto& c : cases) {
    // Compute has no breaker by default, so without the switch there would be no settings to read
    // the size from.
    const testing::FakeEnvironment environment{
        {std::string(kCircuitBreakerHistoryVariable), c.value},
        {std::string(kCircuitBreakerSwitchVariable), "true"}};
    const auto chosen = circuitBreakerFor("Compute", false, environment);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->historySize, c.historySize) << '"' << c.value << '"';
  }
}

}  // namespace
}  // namespace oci
