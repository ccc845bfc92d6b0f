/*
 * Checks both decoders and the encoder against known texts, a full byte range and malformed input.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(Base64Test, EncodesAndDecodesTheRfcVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Decode(text), bytes) << text;
  }
  // Includes bytes from 0x80 up, and 256 leaves a remainder of one after groups of three, so
  // padding is covered too.
  const std::string allBytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(base64Decode(base64Encode(allBytes)), allBytes);
}

TEST(Base64Test, StandardDecodingIsStrict) {
  // Four of these fail on length; "Z===", "Zg=a", "Zm-v" and "Zm_v" have a valid length and fail
  // on a character.
  for (const std::string_view text :
       {"Zg", "Zg=", "Z===", "Zm9v=", "Zg=a", "Zm 9v", "Zm-v", "Zm_v"}) {
    EXPECT_EQ(base64Decode(text), std::nullopt) << text;
  }
}

TEST(Base64Test, UrlSafeDecodingTakesItsAlphabetWithOrWithoutPadding) {
  // The digits are 62, 63 and 60, so their first 16 bits are 0xfb 0xff.
  EXPECT_EQ(base64UrlDecode("-_8"), "\xfb\xff");
  EXPECT_EQ(base64UrlDecode("-_8="), "\xfb\xff");
  EXPECT_EQ(base64UrlDecode("eyJleHAiOjF9"), "{\"exp\":1}");
  for (const std::string_view text : {"+/8", "Z", "Zm9vY", "Zg=", "a.b"}) {
    EXPECT_EQ(base64UrlDecode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace oci
