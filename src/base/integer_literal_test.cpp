/*
 * Checks parseIntegerLiteral through two tables, one of accepted texts with their values and one
 * of refused texts with the error each must give. Each loop prints the text with a failure, so a
 * broken row can be found without a debugger.
 */
#include "base/integer_literal.h"

#include <gtest/gtest.h>

#include <limits>

namespace oci {
namespace {

constexpr auto kSyntax = LiteralError::kSyntax;
constexpr auto kRange = LiteralError::kRange;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(IntegerLiteral, AcceptsEveryBaseSignAndSeparator) {
  struct Case {
    std::string_view text;
    int64_t value;
  };
  // The rows cover both letter cases of the prefixes, a bare leading zero as octal ("010" is 8,
  // and so is "0_10"), and both ends of the signed range in decimal and hexadecimal.
  const Case cases[] = {
      {"0", 0},
      {"00", 0},
      {"-0", 0},
      {"+7", 7},
      {"010", 8},
      {"0o17", 15},
      {"0O17", 15},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0b101", 5},
      {"0B1", 1},
      {"1_000", 1000},
      {"0x_1f", 31},
      {"0_10", 8},
      {"-0b1_0", -2},
      {"0007", 7},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
      {"-0x8000000000000000", kMin},
  };
  for (const auto& c : cases) {
    const auto parsed = parseIntegerLiteral(c.text);
    // ASSERT rather than EXPECT, because the next line reads the value and must not run when there
    // is none.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.value) << c.text;
  }
}

TEST(IntegerLiteral, RefusesMalformedAndOversizedNumbers) {
  struct Case {
    std::string_view text;
    LiteralError error;
  };
  // The range rows meet different limits: 18446744073709551615 still fits the unsigned magnitude
  // and is refused by the signed limit, while 18446744073709551616 already overflows during
  // accumulation. Both must come out as kRange.
  const Case cases[] = {
      {"", kSyntax},
      {"-", kSyntax},
      {"+", kSyntax},
      {"abc", kSyntax},
      {"08", kSyntax},
      {"0009", kSyntax},
      {"0x", kSyntax},
      {"0b", kSyntax},
      {"0x_", kSyntax},
      {"0xg", kSyntax},
      {"0b2", kSyntax},
      {"1__0", kSyntax},
      {"_1", kSyntax},
      {"1_", kSyntax},
      {"0_", kSyntax},
      {"--1", kSyntax},
      {"+-1", kSyntax},
      {" 1", kSyntax},
      {"1 ", kSyntax},
      {"1.0", kSyntax},
      {"1e3", kSyntax},
      {"\xd9\xa3", kSyntax},  // Arabic-Indic digit three
      {"9223372036854775808", kRange},
      {"-9223372036854775809", kRange},
      {"18446744073709551615", kRange},
      {"18446744073709551616", kRange},
      {"99999999999999999999", kRange},
      {"0x1ffffffffffffffff", kRange},
      {"1_000_000_000_000_000_000_000", kRange},
      // Malformed all the same when the digits overflow before the mistake is reached.
      {"99999999999999999999x", kSyntax},
      {"1__99999999999999999999", kSyntax},
      {"0x1ffffffffffffffffg", kSyntax},
      {"99999999999999999999_", kSyntax},
      {"-0777777777777777777777778", kSyntax},
  };
  for (const auto& c : cases) {
    const auto parsed = parseIntegerLiteral(c.text);
    // The value is streamed only when the assertion fails, which is just when one exists.
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << *parsed;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace oci
