#include "keys/pem_block.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

using namespace std::string_view_literals;

using Headers = std::vector<std::pair<std::string, std::string>>;

// "Man", "Ma" and "M" in Base64: no padding, one "=", two.
constexpr std::string_view kX = "-----BEGIN X-----\nTWFu\n-----END X-----\n";

TEST(PemBlock, FindsTheFirstWellFormedBlock) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string label;
    Headers headers;
    std::string bytes;
  };
  const std::string x(kX);
  const Case cases[] = {
      {"the block alone", x, "X", {}, "Man"},
      {"no line break after END", "-----BEGIN X-----\nTWFu\n-----END X-----", "X", {}, "Man"},
      {"CR LF line ends",
       "-----BEGIN X-----\r\nTWFu\r\nTWE=\r\n-----END X-----\r\n",
       "X",
       {},
       "ManMa"},
      {"text before, a second block after",
       "key:\n" + x + "-----BEGIN Y-----\nTQ==\n-----END Y-----\n",
       "X",
       {},
       "Man"},
      {"one padding character", "-----BEGIN X-----\nTWE=\n-----END X-----\n", "X", {}, "Ma"},
      {"two padding characters", "-----BEGIN X-----\nTQ==\n-----END X-----\n", "X", {}, "M"},
      {"blanks and tabs inside the Base64",
       "-----BEGIN X-----\n T W\tFu \n\tTQ==\n-----END X-----\n",
       "X",
       {},
       "ManM"},
      {"binary bytes decoded",
       "-----BEGIN X-----\nAP8Q\n-----END X-----\n",
       "X",
       {},
       std::string("\x00\xff\x10"sv)},
      {"empty body", "-----BEGIN X-----\n-----END X-----\n", "X", {}, ""},
      {"empty label", "-----BEGIN -----\nTWFu\n-----END -----\n", "", {}, "Man"},
      {"label with blanks",
       "-----BEGIN RSA PRIVATE KEY-----\nTWFu\n-----END RSA PRIVATE KEY-----\n",
       "RSA PRIVATE KEY",
       {},
       "Man"},
      {"trailing blanks on boundary lines",
       "-----BEGIN X----- \t\nTWFu\n-----END X-----  \n",
       "X",
       {},
       "Man"},
      {"headers, then a blank line",
       "-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\nDEK-Info:AES-128-CBC,00FF  \n\nTWFu\n"
       "-----END X-----\n",
       "X",
       {{"Proc-Type", "4,ENCRYPTED"}, {"DEK-Info", "AES-128-CBC,00FF"}},
       "Man"},
      {"headers with CR LF and a blank line of blanks",
       "-----BEGIN X-----\r\nProc-Type: 4,ENCRYPTED\r\n  \r\nTWFu\r\n-----END X-----\r\n",
       "X",
       {{"Proc-Type", "4,ENCRYPTED"}},
       "Man"},
      {"a continued header value",
       "-----BEGIN X-----\nComment: one\n  two\n\tthree\n\nTWFu\n-----END X-----\n",
       "X",
       {{"Comment", "one two three"}},
       "Man"},
      {"after bad Base64", "-----BEGIN A-----\nTW!u\n-----END A-----\n" + x, "X", {}, "Man"},
      {"after a block without END", "-----BEGIN A-----\nTWFu\n" + x, "X", {}, "Man"},
      {"after an END of another label",
       "-----BEGIN A-----\nTWFu\n-----END B-----\n" + x,
       "X",
       {},
       "Man"},
      {"after headers without a blank line",
       "-----BEGIN A-----\nName: v\nTWFu\n-----END A-----\n" + x,
       "X",
       {},
       "Man"},
      {"after a BEGIN in mid-line",
       "text -----BEGIN A-----\nTQ==\n-----END A-----\n" + x,
       "X",
       {},
       "Man"},
  };
  for (const auto& c : cases) {
    const auto block = findFirstPemBlock(c.text);
    ASSERT_TRUE(block.has_value()) << c.name;
    EXPECT_EQ(block->label, c.label) << c.name;
    EXPECT_EQ(block->headers, c.headers) << c.name;
    EXPECT_EQ(block->bytes, c.bytes) << c.name;
  }
}

TEST(PemBlock, FindsNothingWithoutAWellFormedBlock) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  const Case cases[] = {
      {"empty text", ""},
      {"text only", "no key here\n"},
      {"binary bytes in a block",
       std::string("\x00\xff\n-----BEGIN X-----\n\x00\x01\xfe\n-----END X-----\n"sv)},
      {"BEGIN only", "-----BEGIN X-----\n"},
      {"cut inside the body", "-----BEGIN X-----\nTWFu\nTW"},
      {"cut inside the END line", "-----BEGIN X-----\nTWFu\n-----END X---"},
      {"END of another label", "-----BEGIN X-----\nTWFu\n-----END Y-----\n"},
      {"text after the END line", "-----BEGIN X-----\nTWFu\n-----END X----- X\n"},
      {"BEGIN with four dashes", "-----BEGIN X----\nTWFu\n-----END X----\n"},
      {"BEGIN with no blank before the label", "-----BEGINX-----\nTWFu\n-----ENDX-----\n"},
      {"BEGIN in mid-line", " -----BEGIN X-----\nTWFu\n-----END X-----\n"},
      {"a character outside Base64", "-----BEGIN X-----\nTW-u\n-----END X-----\n"},
      {"URL-safe Base64", "-----BEGIN X-----\nTW_u\n-----END X-----\n"},
      {"missing padding", "-----BEGIN X-----\nTWE\n-----END X-----\n"},
      {"a lone Base64 character", "-----BEGIN X-----\nTWFuT\n-----END X-----\n"},
      {"three padding characters", "-----BEGIN X-----\nT===\n-----END X-----\n"},
      {"padding in the middle", "-----BEGIN X-----\nTQ==\nTWFu\n-----END X-----\n"},
      {"headers without a blank line", "-----BEGIN X-----\nName: v\nTWFu\n-----END X-----\n"},
      {"headers and no body nor END", "-----BEGIN X-----\nName: v\n"},
      {"a header name with a blank", "-----BEGIN X-----\nDEK Info: v\n\nTWFu\n-----END X-----\n"},
      {"a continued value before any header",
       "-----BEGIN X-----\n a: b\n\nTWFu\n-----END X-----\n"},
      {"a header without a name", "-----BEGIN X-----\n: v\n\nTWFu\n-----END X-----\n"},
      {"a second BEGIN inside the body",
       "-----BEGIN X-----\nTWFu\n-----BEGIN Y-----\nTWFu\n-----END X-----\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(findFirstPemBlock(c.text).has_value()) << c.name;
  }
}

TEST(PemBlock, HeaderLookupIsByExactNameAndTakesTheFirst) {
  const auto block = findFirstPemBlock(
      "-----BEGIN X-----\nDEK-Info: first\nDEK-Info: second\n\nTWFu\n-----END X-----\n");
  ASSERT_TRUE(block.has_value());
  ASSERT_NE(block->header("DEK-Info"), nullptr);
  EXPECT_EQ(*block->header("DEK-Info"), "first");
  EXPECT_EQ(block->header("dek-info"), nullptr);
  EXPECT_EQ(block->header("Proc-Type"), nullptr);
}

}  // namespace
}  // namespace oci
