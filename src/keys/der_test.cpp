#include "keys/der.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(Der, TakesOneWholeElement) {
  struct Case {
    std::string_view name;
    std::string input;
    std::optional<uint8_t> tag;  // nullopt: refused
    std::string content;
    std::string rest;
  };
  const std::string k128(128, 'a');
  const std::string k256(256, 'b');
  const Case cases[] = {
      {"short length, bytes after", "\x02\x01\x05rest"s, 0x02, "\x05", "rest"},
      {"empty content", "\x05\x00"s, 0x05, "", ""},
      {"long length in one octet", "\x04\x81\x80"s + k128, 0x04, k128, ""},
      {"long length in two octets", "\x30\x82\x01\x00"s + k256 + "x", 0x30, k256, "x"},
      {"content cut short",
       "\x30\x03"
       "ab"s,
       std::nullopt, "", ""},
      {"length octets cut short", "\x30\x82\x01"s, std::nullopt, "", ""},
      {"indefinite length", "\x30\x80\x00\x00"s, std::nullopt, "", ""},
      {"five length octets", "\x30\x85\x00\x00\x00\x00\x01x"s, std::nullopt, "", ""},
      {"multi-octet tag", "\x1f\x01\x00"s, std::nullopt, "", ""},
      {"a tag alone", "\x30"s, std::nullopt, "", ""},
      {"nothing", ""s, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    std::string_view in = c.input;
    const auto element = takeDerElement(in);
    ASSERT_EQ(element.has_value(), c.tag.has_value()) << c.name;
    if (!element) continue;
    EXPECT_EQ(element->tag, *c.tag) << c.name;
    EXPECT_EQ(element->content, c.content) << c.name;
    EXPECT_EQ(in, c.rest) << c.name;
  }
}

TEST(Der, OneSequenceMeansNothingBeforeOrAfter) {
  EXPECT_TRUE(isOneDerSequence("\x30\x03\x02\x01\x00"sv));
  EXPECT_FALSE(isOneDerSequence("\x30\x03\x02\x01\x00\x00"sv));  // a byte after
  EXPECT_FALSE(isOneDerSequence("\x31\x00"sv));                  // a SET
  EXPECT_FALSE(isOneDerSequence("\x30\x04\x02\x01\x00"sv));      // cut short
  EXPECT_FALSE(isOneDerSequence(""sv));
}

}  // namespace
}  // namespace oci
