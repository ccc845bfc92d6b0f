#include "oci/client_info.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/fake_environment.h"

namespace oci {
namespace {

TEST(ClientInfo, NamesTheProductAndTheProjectVersion) {
  EXPECT_TRUE(std::regex_match(std::string(clientVersion()), std::regex(R"(\d+\.\d+\.\d+)")))
      << clientVersion();
  EXPECT_EQ(clientInfo(), "oci-launcher/" + std::string(clientVersion()));
}

TEST(UserAgent, NamesSystemArchitectureAndCompilerThenWhatTheEnvironmentAppends) {
  const std::string plain = userAgent(testing::FakeEnvironment());
  EXPECT_TRUE(std::regex_match(
      plain,
      std::regex(R"(oci-launcher/\d+\.\d+\.\d+ \(linux/[a-z0-9_]+; (gcc|clang)/\d+\.\d+\.\d+\))")))
      << plain;

  struct Case {
    std::optional<std::string> appended;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, plain},
      {"", plain},
      {"my-wrapper/2.1", plain + " my-wrapper/2.1"},
      {" spaced ", plain + "  spaced "},
  };
  for (const auto& c : cases) {
    testing::FakeEnvironment environment;
    if (c.appended) environment.set("OCI_SDK_APPEND_USER_AGENT", *c.appended);
    EXPECT_EQ(userAgent(environment), c.expected) << c.appended.value_or("<unset>");
  }
}

}  // namespace
}  // namespace oci
