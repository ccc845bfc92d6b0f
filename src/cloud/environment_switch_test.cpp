/*
 * Checks which texts count as a switch and that the variable is found by its name, using an
 * environment that holds just the one variable given.
 */
#include "cloud/environment_switch.h"

#include <gtest/gtest.h>

#include "support/fake_environment.h"

namespace oci {
namespace {

constexpr std::string_view kSwitch = "OCI_SDK_DEFAULT_RETRY_ENABLED";

TEST(EnvironmentSwitch, TakesTrueAndFalseInAnyLetterCaseAndNothingElse) {
  struct Case {
    std::string_view value;
    std::optional<bool> expected;
  };
  // The refused values include near misses: a leading space, a trailing newline, one letter too
  // many or too few. They show that nothing is trimmed and no prefix is accepted.
  const Case cases[] = {
      {"true", true},           {"TRUE", true},          {"tRuE", true},
      {"false", false},         {"FALSE", false},        {"False", false},
      {"1", std::nullopt},      {"0", std::nullopt},     {"t", std::nullopt},
      {"yes", std::nullopt},    {"", std::nullopt},      {" true", std::nullopt},
      {"true\n", std::nullopt}, {"truex", std::nullopt}, {"fals", std::nullopt},
  };
  for (const auto& c : cases) {
    const testing::FakeEnvironment environment{{std::string(kSwitch), std::string(c.value)}};
    EXPECT_EQ(environmentSwitch(environment, kSwitch), c.expected) << '"' << c.value << '"';
  }
}

TEST(EnvironmentSwitch, AbsentVariableLeavesTheDefault) {
  // Another variable holds "true", so a lookup that ignored the name would fail here.
  const testing::FakeEnvironment environment{{"OTHER", "true"}};
  EXPECT_EQ(environmentSwitch(environment, kSwitch), std::nullopt);
}

}  // namespace
}  // namespace oci
