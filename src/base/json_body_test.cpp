#include "base/json_body.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

// A body that carries a secret never has its text in the reason; its position and the parser's
// complaint stay, and a reason that quotes nothing is the ordinary one.
TEST(JsonBody, ASecretBodysReasonQuotesNoneOfItsText) {
  struct Case {
    std::string body, reason;
  };
  const Case cases[] = {
      {"{\"token\": \"eyJ.secret\n\"}",
       "parse error at line 2, column 0: syntax error while parsing value - invalid string: "
       "control character U+000A (LF) must be escaped to \\u000A or \\n"},
      {"{\"token\": \"eyJ.secret",
       "parse error at line 1, column 22: syntax error while parsing value - invalid string: "
       "missing closing quote"},
      {"{\"token\": eyJ.secret}",
       "parse error at line 1, column 11: syntax error while parsing value - invalid literal"},
      {"{\"token\": \"eyJ.secret\"",
       "parse error at line 1, column 23: syntax error while parsing object - unexpected end of "
       "input; expected '}'"},
  };
  for (const Case& c : cases) {
    const auto secret = parseSecretJsonBody(c.body);
    ASSERT_FALSE(secret) << c.body;
    EXPECT_EQ(secret.error().message(), c.reason);
    const auto ordinary = parseJsonBody(c.body);
    ASSERT_FALSE(ordinary);
    EXPECT_TRUE(ordinary.error().message().starts_with(c.reason)) << ordinary.error().message();
  }
  EXPECT_EQ(parseSecretJsonBody(R"({"token":"eyJ.secret"})").value()["token"], "eyJ.secret");
}

}  // namespace
}  // namespace oci
