/*
 * Checks the census text for lists of instances around the limit, where an empty text means that
 * launching may go on. Each case gives a limit and a list and compares the whole message, so a
 * wrong count, order or spelling fails alike.
 */
#include "launcher/census.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

constexpr std::string_view kShape = "VM.Standard.A1.Flex";

TEST(Census, CountsLiveInstancesOfTheShapeAgainstTheLimit) {
  struct Case {
    std::string_view name;
    int64_t maxInstances;
    std::vector<Instance> instances;
    std::string_view text;
  };
  const Instance web{std::string(kShape), "RUNNING", "web"};
  // In the case with a limit of 2, STOPPED and TERMINATING count and TERMINATED is dropped: 2 is
  // not below 2, so the message lists a and b in order. Names are joined by single blanks without
  // quotes, so "my web" cannot be told from two names in the text.
  const Case cases[] = {
      {"nothing yet", 1, {}, ""},
      {"one running at the default limit",
       1,
       {web},
       "Already have an instance(s) [web] in state(s) (respectively) [RUNNING]. User: u\n"},
      {"below a higher limit", 2, {web}, ""},
      {"every state but TERMINATED counts",
       2,
       {{std::string(kShape), "STOPPED", "a"},
        {std::string(kShape), "TERMINATING", "b"},
        {std::string(kShape), "TERMINATED", "gone"}},
       "Already have an instance(s) [a b] in state(s) (respectively) [STOPPED TERMINATING]. "
       "User: u\n"},
      {"other shapes and other letter case do not count",
       1,
       {{"VM.Standard.E2.1.Micro", "RUNNING", "x"}, {"vm.standard.a1.flex", "RUNNING", "y"}},
       ""},
      {"terminated in lower case counts",
       1,
       {{std::string(kShape), "terminated", "z"}},
       "Already have an instance(s) [z] in state(s) (respectively) [terminated]. User: u\n"},
      {"a limit of zero stops with empty lists",
       0,
       {},
       "Already have an instance(s) [] in state(s) (respectively) []. User: u\n"},
      {"names with blanks and empty names print as they are",
       2,
       {{std::string(kShape), "RUNNING", "my web"}, {std::string(kShape), "PROVISIONING", ""}},
       "Already have an instance(s) [my web ] in state(s) (respectively) [RUNNING "
       "PROVISIONING]. User: u\n"},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.Shape = std::string(kShape);
    cfg.MaxInstances = c.maxInstances;
    cfg.UserID = "u";
    // The text ends in one newline of its own, before any logger adds another.
    EXPECT_EQ(checkExistingInstances(cfg, c.instances), c.text) << c.name;
  }
}

}  // namespace
}  // namespace oci
