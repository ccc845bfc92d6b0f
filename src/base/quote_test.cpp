#include "base/quote.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(Quote, EscapesWhatIsNotPrintableAndKeepsTheRest) {
  struct Case {
    std::string_view text, quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc 123", R"("abc 123")"},
      {"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"h\xc3\xa9"
       "llo \xc2\xbb",
       "\"h\xc3\xa9llo \xc2\xbb\""},  // é and » are printable
      {"\xc2\xa0|\xc2\x85|\xc2\xad",
       R"("\u00a0|\u0085|\u00ad")"},  // no-break space, NEL, soft hyphen
      {"\xef\xbb\xbf"
       "A",
       R"("\ufeffA")"},                              // byte-order mark
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji: a symbol
      {"\xee\x80\x80", R"("\ue000")"},               // private use
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},       // noncharacter
      {"\xff", R"("\xff")"},                         // invalid byte
      {"\xef\xbb", R"("\xef\xbb")"},                 // truncated sequence
      {"\xc0\x80", R"("\xc0\x80")"},                 // overlong NUL
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},         // encoded surrogate
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD itself is printable
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.quoted;
}

}  // namespace
}  // namespace oci
