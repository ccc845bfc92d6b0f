// The process environment: what addMissing adds is what getenv and later setenv and unsetenv
// see, whichever way the table was made.
#include "base/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace oci {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// What addMissing adds is in the environment while the object lives; at its end, the variables
// it added are gone and every other one is as the process and setenv left it.
TEST(SystemEnvironment, AddMissingSetsOnlyWhatIsAbsentUntilItsEnd) {
  ASSERT_EQ(setenv("OCIL_ENV_KEEP_SET", "kept", 1), 0);
  ASSERT_EQ(setenv("OCIL_ENV_KEEP_EMPTY", "", 1), 0);
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  const size_t before = SystemEnvironment().snapshot().size();
  {
    SystemEnvironment environment;
    environment.addMissing(Variables{{"OCIL_ENV_KEEP_NEW", "n=1"},
                                     {"OCIL_ENV_KEEP_SET", "file"},
                                     {"OCIL_ENV_KEEP_EMPTY", "file"},
                                     {"OCIL_ENV_KEEP_TWICE", "first"},
                                     {"OCIL_ENV_KEEP_TWICE", "second"},
                                     {"", "refused"},
                                     {"OCIL=ENV", "refused"},
                                     {"OCIL_ENV_KEEP_NUL", std::string("a\0b", 3)}});
    EXPECT_EQ(environment.snapshot().size(), before + 2);
    EXPECT_STREQ(getenv("OCIL_ENV_KEEP_NEW"), "n=1");
    EXPECT_STREQ(getenv("OCIL_ENV_KEEP_SET"), "kept");
    EXPECT_STREQ(getenv("OCIL_ENV_KEEP_EMPTY"), "");
    EXPECT_STREQ(getenv("OCIL_ENV_KEEP_TWICE"), "first");
    EXPECT_EQ(getenv("OCIL_ENV_KEEP_NUL"), nullptr);
    ASSERT_EQ(setenv("OCIL_ENV_KEEP_LATER", "setenv", 1), 0);  // into the table made above
  }
  EXPECT_EQ(getenv("OCIL_ENV_KEEP_NEW"), nullptr);
  EXPECT_EQ(getenv("OCIL_ENV_KEEP_TWICE"), nullptr);
  EXPECT_STREQ(getenv("OCIL_ENV_KEEP_SET"), "kept");
  EXPECT_STREQ(getenv("OCIL_ENV_KEEP_EMPTY"), "");
  EXPECT_STREQ(getenv("OCIL_ENV_KEEP_LATER"), "setenv");
  EXPECT_EQ(getenv("PATH") ? getenv("PATH") : "", path);
  EXPECT_EQ(SystemEnvironment().snapshot().size(), before + 1);
  unsetenv("OCIL_ENV_KEEP_LATER");
}

// At the end, the table made here may still be `environ`; after the object, setenv and unsetenv
// go on working, on a table the C library owns.
TEST(SystemEnvironment, EndsWithItsTableStillInUse) {
  const size_t before = SystemEnvironment().snapshot().size();
  {
    SystemEnvironment environment;
    environment.addMissing(Variables{{"OCIL_ENV_END_NEW", "1"}});
    ASSERT_STREQ(getenv("OCIL_ENV_END_NEW"), "1");
  }
  EXPECT_EQ(getenv("OCIL_ENV_END_NEW"), nullptr);
  EXPECT_EQ(SystemEnvironment().snapshot().size(), before);
  ASSERT_EQ(setenv("OCIL_ENV_END_AFTER", "2", 1), 0);
  EXPECT_STREQ(getenv("OCIL_ENV_END_AFTER"), "2");
  ASSERT_EQ(unsetenv("OCIL_ENV_END_AFTER"), 0);
  EXPECT_EQ(SystemEnvironment().snapshot().size(), before);
}

constexpr const char* kNames[] = {"OCIL_ENV_TEST_NEW", "OCIL_ENV_TEST_SET", "OCIL_ENV_TEST_EMPTY",
                                  "OCIL_ENV_TEST_LATER"};

class SystemEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    for (const char* name : kNames) unsetenv(name);
  }

  SystemEnvironment environment;
};

// setenv, unsetenv and a second addMissing work on the table addMissing made.
TEST_F(SystemEnvironmentTest, TableKeepsWorkingWithTheSystemsOwnCalls) {
  environment.addMissing(Variables{{"OCIL_ENV_TEST_NEW", "1"}, {"OCIL_ENV_TEST_SET", "2"}});
  ASSERT_EQ(unsetenv("OCIL_ENV_TEST_NEW"), 0);
  ASSERT_EQ(setenv("OCIL_ENV_TEST_SET", "replaced", 1), 0);
  ASSERT_EQ(setenv("OCIL_ENV_TEST_EMPTY", "", 1), 0);
  environment.addMissing(Variables{{"OCIL_ENV_TEST_NEW", "again"}, {"OCIL_ENV_TEST_LATER", "3"}});
  EXPECT_EQ(environment.get("OCIL_ENV_TEST_NEW"), "again");
  EXPECT_EQ(environment.get("OCIL_ENV_TEST_SET"), "replaced");
  EXPECT_EQ(environment.get("OCIL_ENV_TEST_EMPTY"), "");
  EXPECT_EQ(environment.get("OCIL_ENV_TEST_LATER"), "3");
  EXPECT_TRUE(environment.set("OCIL_ENV_TEST_LATER", "4"));
  EXPECT_STREQ(getenv("OCIL_ENV_TEST_LATER"), "4");
}

}  // namespace
}  // namespace oci
