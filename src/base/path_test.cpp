/*
 * Checks cleanPath against a table of inputs and results.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(CleanPath, CollapsesSlashesDotsAndDotDots) {
  struct Case {
    std::string_view path, clean;
  };
  // "/../.." and "a/../.." show the two fates of a ".." with nothing left to remove: dropped at
  // the root, kept in a relative path.
  const Case cases[] = {
      {"", "."},
      {"/", "/"},
      {"//home///u//", "/home/u"},
      {"/home/u/./keys/../api.pem", "/home/u/api.pem"},
      {"/../..", "/"},
      {"/home/u/keys/..", "/home/u"},
      {"a/../..", ".."},
      {"../../a/./b/..", "../../a"},
      {"./key.pem", "key.pem"},
      {"a/b/../../..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.path), c.clean) << c.path;
}

}  // namespace
}  // namespace oci
