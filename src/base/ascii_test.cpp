/*
 * Tests the ASCII case helpers in two ways: chosen pairs compared in both orders, and a sweep over
 * the 256 byte values that counts what each mapping changes.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(Ascii, EqualsIgnoringCaseFoldsBothSidesAndOnlyAsciiLetters) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"Content-Type", "content-type", true},
      {"authorization", "AUTHORIZATION", true},
      {"Jan", "jAN", true},
      {"host", "hosts", false},
      {"[\\]^", "{|}~", false},  // one bit apart from each other, as letters of two cases are
      {"@", "`", false},
      {"\xc3\x89", "\xc3\xa9", false},  // É and é in UTF-8
      {"\xc9", "\xe9", false},          // É and é in Latin-1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  // The characters @ [ ` { sit directly beside the letter ranges, so a bound that is off by one
  // shows up here.
  EXPECT_EQ(asciiLower("HTTPS://\xc3\x89X.Example:AZ@[`{"), "https://\xc3\x89x.example:az@[`{");
}

TEST(Ascii, CaseMappingsChangeOnlyTheTwentySixLettersAndUndoEachOther) {
  int lowered = 0, raised = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (asciiLower(c) != c) {
      ++lowered;
      EXPECT_EQ(asciiUpper(asciiLower(c)), c) << byte;
    }
    if (asciiUpper(c) != c) {
      ++raised;
      EXPECT_EQ(asciiLower(asciiUpper(c)), c) << byte;
    }
  }
  // The round trips above would also pass if the mappings changed nothing; the counts rule that
  // out.
  EXPECT_EQ(lowered, 26);
  EXPECT_EQ(raised, 26);
  // Fixes one actual pair, since mappings that merely undo each other could still pair the wrong
  // letters.
  EXPECT_EQ(asciiUpper('g'), 'G');
}

}  // namespace
}  // namespace oci
