#include "credentials/expand.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(Expand, TildeIsTheUserDatabaseHomeAndOnlyAtTheStart) {
  HomeDirectory home([] { return Result<std::string>("/home/ann"); });
  struct Case {
    std::string_view path, expanded;
  };
  const Case cases[] = {
      {"", ""},
      {"/etc/keys/api.pem", "/etc/keys/api.pem"},
      {"keys//./api.pem", "keys//./api.pem"},  // left as given, relative to the working folder
      {"~", "/home/ann"},
      {"~/", "/home/ann"},
      {"~/.oci/key.pem", "/home/ann/.oci/key.pem"},
      {"~keys/api.pem", "/home/ann/keys/api.pem"},  // never another user's home
      {"~//keys/../api.pem", "/home/ann/api.pem"},
      {"a/~/b", "a/~/b"},
  };
  for (const auto& c : cases) {
    const auto expanded = expand(c.path, home);
    ASSERT_TRUE(expanded.has_value()) << c.path;
    EXPECT_EQ(*expanded, c.expanded) << c.path;
  }
}

TEST(Expand, LookupHappensOnceAndItsFailureIsKept) {
  int lookups = 0;
  HomeDirectory home([&] {
    ++lookups;
    return Result<std::string>(fail("user: unknown userid 4242"));
  });
  for (int i = 0; i < 3; ++i) {
    const auto expanded = expand("~/key.pem", home);
    ASSERT_FALSE(expanded.has_value());
    EXPECT_EQ(expanded.error().message(), "user: unknown userid 4242");
  }
  EXPECT_EQ(expand("/abs/key.pem", home).value(), "/abs/key.pem");
  EXPECT_EQ(lookups, 1);
}

TEST(Expand, RealUserDatabaseKnowsThisProcess) {
  const auto home = lookUpCurrentUserHome();
  ASSERT_TRUE(home.has_value()) << home.error().message();
  EXPECT_FALSE(home->empty());
}

}  // namespace
}  // namespace oci
