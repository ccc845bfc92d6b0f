/*
 * Wraps chosen payloads into tokens and checks the expiry that readSecurityToken takes from them,
 * or the error it gives. Malformed shapes that the helpers can not produce are written out by
 * hand.
 */
#include "credentials/security_token.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace oci {
namespace {

// base64url without padding, as tokens carry their parts.
std::string part(std::string_view json) {
  std::string text = base64Encode(json);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// Header and signature can stay fixed, as the reader decodes only the part between the two dots.
std::string token(std::string_view payload) {
  return part(R"({"alg":"RS256","typ":"JWT"})") + "." + part(payload) + ".c2lnbmF0dXJl";
}

TEST(SecurityTokenTest, ReadsTheExpiryOfTheToken) {
  // "sub" holds bytes whose base64 needs the URL-safe digits.
  const std::string text = token(R"({"sub":"ÿÿ>?","iat":1700000000,"exp":1700001200})");
  // Guards the test itself: the fixed header and signature have neither character, so one found
  // here comes from the payload and the URL-safe digits are really decoded.
  ASSERT_NE(text.find_first_of("-_"), std::string::npos);
  const auto read = readSecurityToken(text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->text, text);
  EXPECT_EQ(read->expires.time_since_epoch(), std::chrono::seconds(1700001200));

  // The last second the system clock holds (April 2262) still reads.
  const auto last = readSecurityToken(token(R"({"exp":9223372036})"));
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_EQ(last->expires.time_since_epoch(), std::chrono::seconds(9223372036));
}

TEST(SecurityTokenTest, RefusesWhatIsNotATokenWithAnExpiry) {
  // Ordered by the step that refuses: first a wrong number of dots or an empty header or payload,
  // then a payload that is no JSON object ("[1]" is valid JSON, but an array), last an "exp" that
  // is missing, a string or out of range. The clock ends at about 9223372036.85 seconds, so
  // 9223372036 reads above and 9223372037 does not.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", kTokenNotJwt},
      {"abc", kTokenNotJwt},
      {"a.b", kTokenNotJwt},
      {"a.b.c.d", kTokenNotJwt},
      {".e30.sig", kTokenNotJwt},
      {"a..sig", kTokenNotJwt},
      {"a.!!!.sig", kTokenPayloadUnreadable},
      {"a." + part("[1]") + ".sig", kTokenPayloadUnreadable},
      {"a." + part("{") + ".sig", kTokenPayloadUnreadable},
      {token(R"({"iat":1})"), kTokenNoExpiry},
      {token(R"({"exp":"1700001200"})"), kTokenNoExpiry},
      {token(R"({"exp":-5})"), kTokenNoExpiry},
      {token(R"({"exp":1e300})"), kTokenNoExpiry},
      {token(R"({"exp":9223372037})"), kTokenNoExpiry},    // past the clock's last second (2262)
      {token(R"({"exp":253402300799})"), kTokenNoExpiry},  // the last second of year 9999
  };
  for (const auto& [text, message] : cases) {
    const auto read = readSecurityToken(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), message) << text;
  }
}

}  // namespace
}  // namespace oci
