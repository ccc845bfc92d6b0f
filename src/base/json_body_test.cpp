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

// A top-level array read element by element: each element is built alone and handed over in
// order, and the walk ends when the reader says so.
TEST(JsonBody, ElementsComeOneAtATimeUntilTheReaderStops) {
  std::vector<std::string> seen;
  forEachJsonElement(R"([{"a":[1,{"b":2}]}, 3, [4], "five", null])", [&](nlohmann::json& e) {
    seen.push_back(e.dump());
    return seen.size() < 4;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"a":[1,{"b":2}]})", "3", "[4]", R"("five")"}));
}

// The survey counts what a parse would build: the whole body, or each element of a top-level
// array when elements are apart, and names the bound a body breaks. A stretch the parser would
// hold at once that is too long is found first: a string (escapes counted as sent; one left
// open runs to the end), a number, or what lies between their starts.
TEST(JsonBody, TheSurveyCountsWhatAParseWouldBuild) {
  const auto values = [](int64_t n) {
    std::string text = "[0";
    for (int64_t i = 1; i < n; ++i) text += ",0";
    return text + "]";
  };
  const std::string longest(kMaxJsonTextBytes - 3, 'x');  // with its quotes and a "]"
  using Bound = JsonSurvey::Bound;
  struct Case {
    std::string body;
    bool elementsApart;
    Bound broken;
    int64_t element;
  };
  const Case cases[] = {
      {values(kMaxJsonValues - 1), false, Bound::kNone, 0},
      {values(kMaxJsonValues), false, Bound::kValues, 0},
      {values(kMaxJsonElements), true, Bound::kNone, 0},
      {values(kMaxJsonElements + 1), true, Bound::kElements, kMaxJsonElements + 1},
      {"[1,2," + values(kMaxJsonValues - 1) + "]", true, Bound::kNone, 0},
      {"[1,2," + values(kMaxJsonValues) + "]", true, Bound::kValues, 2},
      {R"({"a":)" + values(kMaxJsonValues) + "}", true, Bound::kNone, 0},
      {"[\"" + longest + "\"]", false, Bound::kNone, 0},
      {"[\"\\\"" + longest + "\"]", true, Bound::kText, 0},
      {"{\"" + longest + "x\":1}", false, Bound::kText, 0},
      {"[1,\"xxxx" + longest, false, Bound::kText, 0},
      {"[" + std::string(kMaxJsonTextBytes, ' ') + "1]", false, Bound::kText, 0},
      {"[" + std::string(kMaxJsonTextBytes, '1') + "]", false, Bound::kText, 0},
      {"[" + std::string(kMaxJsonTextBytes / 2, ' ') + "1" +
           std::string(kMaxJsonTextBytes / 2, ' ') + "]",
       false, Bound::kNone, 0},
  };
  for (const Case& c : cases) {
    const JsonSurvey survey = surveyJsonBody(c.body, c.elementsApart);
    EXPECT_EQ(survey.syntaxError.substr(0, 80), "") << c.body.substr(0, 20);
    EXPECT_EQ(survey.broken, c.broken) << c.body.substr(0, 20);
    if (c.broken != Bound::kNone) {
      EXPECT_EQ(survey.element, c.element) << c.body.substr(0, 20);
    }
  }
  EXPECT_EQ(parseJsonBody(values(kMaxJsonValues)).error().message(),
            "the body holds more than 50000 JSON values");
  EXPECT_EQ(parseSecretJsonBody(values(kMaxJsonValues)).error().message(),
            "the body holds more than 50000 JSON values");
  EXPECT_EQ(parseJsonBody("[1,\"" + longest + "xxxx").error().message(),
            "the body holds a string, a number or a run of other JSON longer than 1048576 "
            "bytes");
}

}  // namespace
}  // namespace oci
