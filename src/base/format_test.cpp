/*
 * Pins the exact text format and formatLine produce, and checks that a wrapped error keeps its
 * cause.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(Format, FillsEachPlaceholderFromItsOperand) {
  const Error cause("connection refused");
  const Error wrapped = Error::wrap("failed to list instances: ", cause);
  const std::vector<std::string> list{"web", "", "db 2"};
  const std::vector<std::string> empty;

  EXPECT_EQ(format("Error listing instances: %v", {wrapped}),
            "Error listing instances: failed to list instances: connection refused");
  EXPECT_EQ(format("invalid value %q for flag -%s: %v", {"a\"b", "t", "parse error"}),
            R"(invalid value "a\"b" for flag -t: parse error)");
  EXPECT_EQ(format("%d of %v, 100%%", {-3, int64_t{9223372036854775807}}),
            "-3 of 9223372036854775807, 100%");
  // The empty middle item still gets its separator, which gives two blanks in a row.
  EXPECT_EQ(format("%v and %v", {list, empty}), "[web  db 2] and []");
  // A number under %q is written in decimal first, then quoted.
  EXPECT_EQ(format("%q", {42}), R"("42")");
  EXPECT_EQ(format("left %s, trailing %", {"x"}), "left x, trailing %");
  EXPECT_EQ(format("%s and %v", {"one"}), "one and %!v(MISSING)");
}

TEST(Format, WrappedErrorKeepsItsCause) {
  const Error wrapped = Error::wrap("outer: ", Error("inner"));
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "inner");
  EXPECT_EQ(Error("plain").cause(), nullptr);
}

TEST(Format, LineJoinsOperandsWithOneBlankWhateverTheyHold) {
  // The operand's own trailing blank stays and the joining one follows it, hence two.
  EXPECT_EQ(formatLine({"Trying domain: ", "AD-1"}), "Trying domain:  AD-1\n");
  // The line break is added even when the text already ends with one.
  EXPECT_EQ(formatLine({"census text\n"}), "census text\n\n");
  EXPECT_EQ(formatLine({}), "\n");
}

}  // namespace
}  // namespace oci
