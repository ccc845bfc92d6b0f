/*
 * Checks the settings' text conversions against tables of input texts, pinning both the converted
 * values and the exact wording of the errors. In the bool and integer tests one table mixes
 * accepted and refused texts, and kAccepted in the error column tells the loop which branch to
 * take. The float tests keep accepted and refused texts in separate tables and compare results
 * through bits(), apart from NaN. The tests share only constants, so they can run in any order.
 */
#include "settings/value_syntax.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace oci {
namespace {

constexpr std::string_view kAccepted = "";  // a case's error when the text converts

// parseBool compares the whole text with a fixed list, so a blank or a line end around a good
// spelling is enough to refuse it.
TEST(ParseBool, TakesTheTwelveSpellingsAndNothingElse) {
  struct Case {
    std::string_view text;
    // The value column of a refused row is only a filler: the loop reads it just for accepted
    // rows.
    bool value;
    std::string_view error;
  };
  // In the row for "1\n" the input holds a real line end, while the raw string of the message
  // holds a backslash and an "n". The row thus also pins that the message escapes the rejected
  // text.
  const Case cases[] = {
      {"1", true, kAccepted},
      {"t", true, kAccepted},
      {"T", true, kAccepted},
      {"true", true, kAccepted},
      {"TRUE", true, kAccepted},
      {"True", true, kAccepted},
      {"0", false, kAccepted},
      {"f", false, kAccepted},
      {"F", false, kAccepted},
      {"false", false, kAccepted},
      {"FALSE", false, kAccepted},
      {"False", false, kAccepted},
      {"yes", false, R"(ParseBool: parsing "yes": invalid syntax)"},
      {"tRUE", false, R"(ParseBool: parsing "tRUE": invalid syntax)"},
      {"fAlse", false, R"(ParseBool: parsing "fAlse": invalid syntax)"},
      {"", false, R"(ParseBool: parsing "": invalid syntax)"},
      {" true", false, R"(ParseBool: parsing " true": invalid syntax)"},
      {"1\n", false, R"(ParseBool: parsing "1\n": invalid syntax)"},
      {"2", false, R"(ParseBool: parsing "2": invalid syntax)"},
  };
  for (const auto& c : cases) {
    const Result<bool> parsed = parseBool(c.text);
    if (c.error == kAccepted) {
      // ASSERT rather than EXPECT, because the next line dereferences the result and must not run
      // without a value. The price is that the first such failure ends the test and leaves later
      // rows untried. The streamed error() is evaluated only when the assertion fails, which is
      // when there is an error to read.
      ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
      EXPECT_EQ(*parsed, c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error().message(), c.error);
    }
  }
}

// parseDecimalInteger gathers an unsigned magnitude and compares it with 2^(bits-1), the size of
// the minimum. For 32 bits that is 2147483648: it is accepted behind a "-" and refused without
// one, so the rows on both sides of each limit guard the separate check for positive numbers.
TEST(ParseDecimalInteger, TakesSignedDecimalDigitsWithinTheRangeOfItsWidth) {
  struct Case {
    std::string_view text;
    int bits;
    int64_t value;
    std::string_view error;
  };
  // The 32-bit limits are held as int64_t because the conversion returns that type for every
  // width; `bits` narrows the range, not the result.
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  // "184467440737095516160" is 2^64 with a 0 appended, chosen for the check made before each
  // multiplication. Without that check the 20th digit would wrap the magnitude to exactly 0, the
  // last 0 would leave it there, and the text would be read as 0. The Arabic-Indic row uses
  // ordinary literals, since a raw string would not turn \xd9\xa3 into bytes.
  const Case cases[] = {
      {"0", 32, 0, kAccepted},
      {"-0", 32, 0, kAccepted},
      {"+7", 32, 7, kAccepted},
      {"-42", 64, -42, kAccepted},
      {"007", 32, 7, kAccepted},
      {"000000000000000000000000000001", 32, 1, kAccepted},  // more digits than fit, still 1
      {"2147483647", 32, kMax32, kAccepted},
      {"-2147483648", 32, kMin32, kAccepted},
      {"3000000000", 64, 3000000000, kAccepted},
      {"9223372036854775807", 64, kMax64, kAccepted},
      {"-9223372036854775808", 64, kMin64, kAccepted},

      {"2147483648", 32, 0, R"(ParseInt: parsing "2147483648": value out of range)"},
      {"-2147483649", 32, 0, R"(ParseInt: parsing "-2147483649": value out of range)"},
      {"3000000000", 32, 0, R"(ParseInt: parsing "3000000000": value out of range)"},
      {"9223372036854775808", 64, 0,
       R"(ParseInt: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", 64, 0,
       R"(ParseInt: parsing "-9223372036854775809": value out of range)"},
      {"184467440737095516160", 64, 0,
       R"(ParseInt: parsing "184467440737095516160": value out of range)"},

      {"", 32, 0, R"(ParseInt: parsing "": invalid syntax)"},
      {"+", 32, 0, R"(ParseInt: parsing "+": invalid syntax)"},
      {"-", 64, 0, R"(ParseInt: parsing "-": invalid syntax)"},
      {"four", 32, 0, R"(ParseInt: parsing "four": invalid syntax)"},
      {" 4", 32, 0, R"(ParseInt: parsing " 4": invalid syntax)"},
      {"4 ", 32, 0, R"(ParseInt: parsing "4 ": invalid syntax)"},
      {"1_000", 32, 0, R"(ParseInt: parsing "1_000": invalid syntax)"},
      {"0x10", 32, 0, R"(ParseInt: parsing "0x10": invalid syntax)"},
      {"1.0", 32, 0, R"(ParseInt: parsing "1.0": invalid syntax)"},
      {"1e3", 32, 0, R"(ParseInt: parsing "1e3": invalid syntax)"},
      {"--1", 32, 0, R"(ParseInt: parsing "--1": invalid syntax)"},
      {"+-1", 32, 0, R"(ParseInt: parsing "+-1": invalid syntax)"},
      {"\xd9\xa3", 32, 0, "ParseInt: parsing \"\xd9\xa3\": invalid syntax"},  // Arabic-Indic 3
      {"3\t", 32, 0, R"(ParseInt: parsing "3\t": invalid syntax)"},
      // The digits overflow before the letter; the letter decides.
      {"99999999999999999999x", 64, 0,
       R"(ParseInt: parsing "99999999999999999999x": invalid syntax)"},
      {"3000000000x", 32, 0, R"(ParseInt: parsing "3000000000x": invalid syntax)"},
  };
  for (const auto& c : cases) {
    const Result<int64_t> parsed = parseDecimalInteger(c.text, c.bits);
    if (c.error == kAccepted) {
      ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
      EXPECT_EQ(*parsed, c.value) << c.text;
    } else {
      // Here the streamed *parsed is reached only if the text was wrongly accepted, so there is a
      // value to print.
      ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << *parsed;
      EXPECT_EQ(parsed.error().message(), c.error);
    }
  }
}

// The bounds are checked after the syntax, and every number past them, even one beyond 64 bits,
// gets the message that names them.
TEST(ParseIntegerWithin, TakesTheBoundsAndNamesThemWhenPassed) {
  struct Case {
    std::string_view text;
    int64_t value;
    std::string_view error;
  };
  // "99999999999999999999" does not fit 64 bits, so the inner parseDecimalInteger fails with its
  // own range message; parseIntegerWithin must replace that with the one naming 0 and 720. "0720"
  // is 720 because a leading zero does not mean octal.
  const Case cases[] = {
      {"0", 0, kAccepted},
      {"1", 1, kAccepted},
      {"+720", 720, kAccepted},
      {"0720", 720, kAccepted},
      {"-0", 0, kAccepted},
      {"721", 0, R"(ParseInt: parsing "721": value out of range 0 to 720)"},
      {"-1", 0, R"(ParseInt: parsing "-1": value out of range 0 to 720)"},
      {"3000000000", 0, R"(ParseInt: parsing "3000000000": value out of range 0 to 720)"},
      {"99999999999999999999", 0,
       R"(ParseInt: parsing "99999999999999999999": value out of range 0 to 720)"},
      {"1.5", 0, R"(ParseInt: parsing "1.5": invalid syntax)"},
      {"24h", 0, R"(ParseInt: parsing "24h": invalid syntax)"},
      {"", 0, R"(ParseInt: parsing "": invalid syntax)"},
      {"99999999999999999999x", 0, R"(ParseInt: parsing "99999999999999999999x": invalid syntax)"},
  };
  for (const auto& c : cases) {
    // The bounds are the same for all rows, and the expected messages spell them out, so changing
    // 0 or 720 here means changing those texts too.
    const Result<int64_t> parsed = parseIntegerWithin(c.text, 0, 720);
    if (c.error == kAccepted) {
      ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
      EXPECT_EQ(*parsed, c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << *parsed;
      EXPECT_EQ(parsed.error().message(), c.error);
    }
  }
}

// Floats are compared bit for bit, so that a result one step off, or zero of the wrong sign,
// shows.
uint32_t bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

constexpr float kMaxFloat = std::numeric_limits<float>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The float right after 1. Its last significand bit is 1, so it is the odd neighbour, and a tie
// between the two goes down to 1.
constexpr float kOneUlpAboveOne = 1.00000011920928955078125f;  // 1 + 2^-23

TEST(ParseFloat32, ReadsEveryAcceptedForm) {
  struct Case {
    std::string_view text;
    float value;
  };
  // Hexadecimal rows scale by a power of two: "0x1.8p3" is 1.5 * 8 = 12, and "-0x.8p1" is -0.5 * 2
  // = -1. In "0xAbp0" the "b" is a digit and the "p" ends the mantissa, giving 171. The "_" rows
  // rely on scanFiniteFloat dropping each "_" from the copy it builds, as strtof would stop
  // reading there. The infinities never reach that scan; parseFloat32 matches them beforehand.
  const Case cases[] = {
      {"4", 4.0f},
      {"+1.5", 1.5f},
      {"-2.25", -2.25f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"007.50", 7.5f},
      {"1e5", 1e5f},
      {"1E+5", 1e5f},
      {"25e-2", 0.25f},
      {"0.1", 0.1f},
      {"0x1.8p3", 12.0f},
      {"0X1P-2", 0.25f},
      {"-0x.8p1", -1.0f},
      {"0x1.p1", 2.0f},
      {"0xAbp0", 171.0f},
      {"1_000.5", 1000.5f},
      {"1.2_5", 1.25f},
      {"1e1_0", 1e10f},
      {"0x_1p0", 1.0f},
      {"0x1_0p0", 16.0f},
      {"inf", kInfinity},
      {"+Inf", kInfinity},
      {"-INFINITY", -kInfinity},
      {"iNfInItY", kInfinity},
  };
  for (const auto& c : cases) {
    const Result<float> parsed = parseFloat32(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(bits(*parsed), bits(c.value)) << c.text << " gave " << *parsed;
  }
}

// A signed "nan" skips the early match and then fails the scan for lack of digits, which is why it
// stands among the refused texts further down.
TEST(ParseFloat32, NanInAnyCaseWithoutSign) {
  for (const std::string_view text : {"nan", "NaN", "NAN", "nAn"}) {
    const Result<float> parsed = parseFloat32(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    // A NaN equals nothing, not even itself, and its bits can vary, so neither == nor bits() would
    // serve here.
    EXPECT_TRUE(std::isnan(*parsed)) << text;
  }
}

// Going through a double first would round twice: a text just above the midpoint of two floats
// becomes that midpoint as a double, which then ties to the even float below.
TEST(ParseFloat32, RoundsOnceToTheNearestFloatTiesToEven) {
  struct Case {
    // Printed instead of the text on failure, because these long numbers differ in a digit or two
    // and do not say what they test.
    std::string_view name;
    std::string_view text;
    float value;
  };
  // The first text is 1 + 2^-24, halfway between 1 and kOneUlpAboveOne. Above 2^24 floats are 2
  // apart: 16777217 lies between 16777216 and 16777218, and 16777219 between 16777218 and
  // 16777220, so ties to even send one down and the other up. The rows that underflow guard the
  // isinf test in convertPlainFloat: strtof can report ERANGE for results that are too small as
  // well, and refusing on errno alone would reject "1e-50".
  const Case cases[] = {
      {"exact midpoint ties down to even", "1.000000059604644775390625", 1.0f},
      {"a hair above the midpoint rounds up", "1.00000005960464477539062500000001",
       kOneUlpAboveOne},
      {"hex midpoint ties down to even", "0x1.000001p0", 1.0f},
      {"hex a hair above the midpoint rounds up", "0x1.000001000000000001p0", kOneUlpAboveOne},
      {"odd integer midpoint ties to even below", "16777217", 16777216.0f},
      {"odd integer midpoint ties to even above", "16777219", 16777220.0f},
      {"largest float", "3.4028235e38", kMaxFloat},
      {"largest float in hex", "0x1.fffffep127", kMaxFloat},
      // Below the midpoint to 2^128, but a double would round it up to that midpoint.
      {"just under the overflow midpoint", "3.4028235677973366e38", kMaxFloat},
      {"smallest subnormal", "1e-45", std::numeric_limits<float>::denorm_min()},
      {"smallest subnormal in hex", "0x1p-149", std::numeric_limits<float>::denorm_min()},
      {"half the smallest subnormal ties to zero", "0x1p-150", 0.0f},
      {"underflow gives zero, not an error", "1e-50", 0.0f},
      {"negative underflow keeps its sign", "-1e-50", -0.0f},
      {"huge negative exponent", "1e-99999999999999999999", 0.0f},
      {"zero with a huge exponent", "0e99999999999999999999", 0.0f},
  };
  for (const auto& c : cases) {
    const Result<float> parsed = parseFloat32(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error().message();
    // The bit comparison matters most for "-1e-50", whose expected -0.0f would equal a plain zero
    // under ==.
    EXPECT_EQ(bits(*parsed), bits(c.value)) << c.name << " gave " << *parsed;
  }
}

// Syntax errors come from scanFiniteFloat before strtof sees the text, and range errors from
// convertPlainFloat afterwards. The scan has to be the stricter one: strtof itself skips leading
// blanks and accepts "nan(1)" and "0x1.8".
TEST(ParseFloat32, RefusesMalformedAndOversizedNumbers) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // In "0x1e5" the "e" is a hexadecimal digit, so the text has no exponent and fails like "0x18".
  // "1p3" fails the other way round, as "p" marks an exponent only after "0x". "1_0e9_9" is 10e99,
  // and its message must repeat the text with each "_", not the stripped copy. The "nan(1)"
  // message needs the R"x( delimiter because it contains )" itself, which would end a plain raw
  // string.
  const Case cases[] = {
      {"", R"(ParseFloat: parsing "": invalid syntax)"},
      {"four", R"(ParseFloat: parsing "four": invalid syntax)"},
      {" 4", R"(ParseFloat: parsing " 4": invalid syntax)"},
      {"4 ", R"(ParseFloat: parsing "4 ": invalid syntax)"},
      {"1 000", R"(ParseFloat: parsing "1 000": invalid syntax)"},
      {"+", R"(ParseFloat: parsing "+": invalid syntax)"},
      {".", R"(ParseFloat: parsing ".": invalid syntax)"},
      {"-.", R"(ParseFloat: parsing "-.": invalid syntax)"},
      {"e5", R"(ParseFloat: parsing "e5": invalid syntax)"},
      {"1e", R"(ParseFloat: parsing "1e": invalid syntax)"},
      {"1e+", R"(ParseFloat: parsing "1e+": invalid syntax)"},
      {"1e5.5", R"(ParseFloat: parsing "1e5.5": invalid syntax)"},
      {"1.2.3", R"(ParseFloat: parsing "1.2.3": invalid syntax)"},
      {"1,5", R"(ParseFloat: parsing "1,5": invalid syntax)"},
      {"1.5f", R"(ParseFloat: parsing "1.5f": invalid syntax)"},
      {"++1", R"(ParseFloat: parsing "++1": invalid syntax)"},
      {"0x", R"(ParseFloat: parsing "0x": invalid syntax)"},
      {"0x1.8", R"(ParseFloat: parsing "0x1.8": invalid syntax)"},
      {"0x1e5", R"(ParseFloat: parsing "0x1e5": invalid syntax)"},
      {"0x18", R"(ParseFloat: parsing "0x18": invalid syntax)"},  // hexadecimal needs "p"
      {"0x1p", R"(ParseFloat: parsing "0x1p": invalid syntax)"},
      {"0xp1", R"(ParseFloat: parsing "0xp1": invalid syntax)"},
      {"0x.p1", R"(ParseFloat: parsing "0x.p1": invalid syntax)"},
      {"0xg1p0", R"(ParseFloat: parsing "0xg1p0": invalid syntax)"},
      {"1p3", R"(ParseFloat: parsing "1p3": invalid syntax)"},
      {"_1", R"(ParseFloat: parsing "_1": invalid syntax)"},
      {"1_", R"(ParseFloat: parsing "1_": invalid syntax)"},
      {"1__0", R"(ParseFloat: parsing "1__0": invalid syntax)"},
      {"1_.5", R"(ParseFloat: parsing "1_.5": invalid syntax)"},
      {"1._5", R"(ParseFloat: parsing "1._5": invalid syntax)"},
      {"1e_5", R"(ParseFloat: parsing "1e_5": invalid syntax)"},
      {"0x1p_1", R"(ParseFloat: parsing "0x1p_1": invalid syntax)"},
      {"0_x1p0", R"(ParseFloat: parsing "0_x1p0": invalid syntax)"},
      {"0x__1p0", R"(ParseFloat: parsing "0x__1p0": invalid syntax)"},
      {"infin", R"(ParseFloat: parsing "infin": invalid syntax)"},
      {"infinityx", R"(ParseFloat: parsing "infinityx": invalid syntax)"},
      {"inf ", R"(ParseFloat: parsing "inf ": invalid syntax)"},
      {"-nan", R"(ParseFloat: parsing "-nan": invalid syntax)"},
      {"+NaN", R"(ParseFloat: parsing "+NaN": invalid syntax)"},
      {"nan(1)", R"x(ParseFloat: parsing "nan(1)": invalid syntax)x"},
      {"1.0\n", R"(ParseFloat: parsing "1.0\n": invalid syntax)"},
      {"1e39", R"(ParseFloat: parsing "1e39": value out of range)"},
      {"-1e39", R"(ParseFloat: parsing "-1e39": value out of range)"},
      {"3.40282357e38", R"(ParseFloat: parsing "3.40282357e38": value out of range)"},
      // The midpoint between the largest float and 2^128 ties to the even side, 2^128.
      {"0x1.ffffffp127", R"(ParseFloat: parsing "0x1.ffffffp127": value out of range)"},
      {"0x1p128", R"(ParseFloat: parsing "0x1p128": value out of range)"},
      {"1_0e9_9", R"(ParseFloat: parsing "1_0e9_9": value out of range)"},
      {"1e99999999999999999999",
       R"(ParseFloat: parsing "1e99999999999999999999": value out of range)"},
  };
  for (const auto& c : cases) {
    const Result<float> parsed = parseFloat32(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text << " gave " << *parsed;
    EXPECT_EQ(parsed.error().message(), c.error);
  }
}

// splitList searches from the left and resumes after each separator, then adds whatever remains,
// even if nothing does. That last step is what gives "a," its second, empty item.
TEST(SplitList, CutsAtEverySeparatorAndKeepsEmptyPieces) {
  struct Case {
    std::string_view text, separator;
    std::vector<std::string> items;
  };
  // The blank in " AD-2" stays, since pieces are not trimmed. A separator of two characters
  // matches only as a whole, so "a::b:c" is cut once. In "a:::b" the cut takes the first two
  // colons, the search resumes at index 3, and the third colon stays with "b".
  const Case cases[] = {
      {"AD-1", ",", {"AD-1"}},
      {"AD-1,AD-2", ",", {"AD-1", "AD-2"}},
      {"AD-1, AD-2", ",", {"AD-1", " AD-2"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {",", ",", {"", ""}},
      {"", ",", {""}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"a:::b", "::", {"a", ":b"}},
  };
  // Whole vectors are compared, so a missing or extra empty item fails as well as a wrong text.
  // EXPECT_EQ lets the remaining rows run.
  for (const auto& c : cases) {
    EXPECT_EQ(splitList(c.text, c.separator), c.items) << c.text;
  }
}

}  // namespace
}  // namespace oci
