// The example settings file shipped with the program (.env.example, installed as env.example):
// it must load as it stands, name every variable the program reads, and show the real defaults.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cloud/circuit_breaker_settings.h"
#include "cloud/retry_schedule.h"
#include "http/trust_anchors.h"
#include "oci/client_info.h"
#include "settings/config.h"
#include "settings/debug_switch.h"
#include "settings/env_file.h"
#include "settings/parse_environment.h"
#include "support/fake_environment.h"

namespace oci {
namespace {

using testing::FakeEnvironment;

// Variables outside the settings record that the program (or libcurl for it) reads.
const std::set<std::string> kOtherVariables = {
    std::string(kRetrySwitchVariable),
    std::string(kCircuitBreakerSwitchVariable),
    std::string(kCircuitBreakerHistoryVariable),
    std::string(kAppendUserAgentVariable),
    std::string(kCertsPathVariable),
    std::string(kDebugVariable),
    "OCI_REGION_METADATA",
    "OCI_DEFAULT_REALM",
    "OCI_CONFIG_FILE",
    "TF_VAR_tenancy_ocid",
    "TF_VAR_user_ocid",
    "TF_VAR_fingerprint",
    "TF_VAR_region",
    "TF_VAR_private_key_path",
    "https_proxy",
    "HTTPS_PROXY",
    "http_proxy",
    "ALL_PROXY",
    "NO_PROXY",
};

std::string exampleText() {
  std::ifstream file(OCIL_ENV_EXAMPLE, std::ios::binary);
  EXPECT_TRUE(file) << OCIL_ENV_EXAMPLE;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A commented-out assignment: "# KEY=value", the way the file offers optional variables.
const std::regex kCommentedAssignment(R"(^# ([A-Za-z_][A-Za-z0-9_]*)=.*$)");

// The text with the "# " of every commented-out assignment removed.
std::string uncommented(const std::string& text) {
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    out += std::regex_match(line, kCommentedAssignment) ? line.substr(2) : line;
    out += '\n';
  }
  return out;
}

// What loadConfig does after reading .env: apply, fill, validate. Fails the test on an error.
Config load(const EnvironmentAssignments& assignments) {
  FakeEnvironment environment;
  for (const auto& [key, value] : assignments) environment.set(key, value);
  Config cfg;
  const Status filled = parseEnvironment(cfg, configFields(), environment);
  EXPECT_TRUE(filled.has_value()) << filled.error().message();
  const Status valid = cfg.validate();
  EXPECT_TRUE(valid.has_value()) << valid.error().message();
  return cfg;
}

TEST(EnvExample, LoadsAsShippedWithTheRealDefaults) {
  const auto assignments = parseEnvironmentFile(exampleText());
  ASSERT_TRUE(assignments.has_value()) << assignments.error().message();
  load(*assignments);

  std::map<std::string, std::string> values(assignments->begin(), assignments->end());
  for (const Field<Config>& field : configFields()) {
    const std::string key(field.key);
    ASSERT_TRUE(values.contains(key)) << key << " is not assigned";
    if (field.fallback) {
      EXPECT_EQ(values[key], *field.fallback) << key << " shows another value than its default";
    }
  }
}

TEST(EnvExample, OffersEveryOtherVariable) {
  const std::string text = exampleText();
  std::set<std::string> offered;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, kCommentedAssignment)) offered.insert(match[1]);
  }
  for (const std::string& variable : kOtherVariables) {
    EXPECT_TRUE(offered.contains(variable)) << variable << " has no \"# " << variable << "=\" line";
  }
  for (const Field<Config>& field : configFields()) {
    EXPECT_FALSE(offered.contains(std::string(field.key)))
        << field.key << " is a setting: it belongs in an active line";
  }
}

TEST(EnvExample, CommentedLinesLoadOnceUncommented) {
  const auto assignments = parseEnvironmentFile(uncommented(exampleText()));
  ASSERT_TRUE(assignments.has_value()) << assignments.error().message();
  load(*assignments);
  std::set<std::string> keys;
  for (const auto& [key, value] : *assignments) {
    keys.insert(key);
    if (kOtherVariables.contains(key)) {
      EXPECT_FALSE(value.empty()) << key << " has no sample";
    }
  }
  for (const std::string& variable : kOtherVariables) EXPECT_TRUE(keys.contains(variable));
}

}  // namespace
}  // namespace oci
