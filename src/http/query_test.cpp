/*
 * Checks the two encoders and the query builder against tables of inputs and exact expected texts.
 * Each loop prints the row's input or name on failure and goes on to the next row. One test stands
 * apart: it builds a long list with repeated names to prove that the sort is stable.
 */
#include "http/query.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(FormEncode, KeepsUnreservedBytesAndEscapesTheRest) {
  struct Case {
    std::string_view text, encoded;
  };
  // The last row gives its length, 4, because the literal starts with a NUL byte and would
  // otherwise be taken as empty.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a+b"},
      {"+", "%2B"},  // or the server would read a blank
      {"a&b=c", "a%26b%3Dc"},
      {"ocid1.compartment.oc1..aaaa/x?y#z", "ocid1.compartment.oc1..aaaa%2Fx%3Fy%23z"},
      {"100%", "100%25"},
      {"*!'()", "%2A%21%27%28%29"},
      {"\xc3\xa9", "%C3%A9"},  // upper-case hexadecimal, byte by byte
      {std::string_view("\x00\x1f\x7f\xff", 4), "%00%1F%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(formEncode(c.text), c.encoded) << c.text;
}

TEST(QueryString, SortsByNameAndEncodesBothHalves) {
  struct Case {
    std::string_view name;
    std::vector<QueryParameter> parameters;
    std::string_view query;
  };
  // Names compare by byte value: "B" is 0x42, "a" 0x61 and "b" 0x62, hence B, a, b.
  const Case cases[] = {
      {"no parameters", {}, ""},
      {"one",
       {{"compartmentId", "ocid1.tenancy.oc1..aaa"}},
       "compartmentId=ocid1.tenancy.oc1..aaa"},
      {"sorted by name",
       {{"limit", "10"}, {"compartmentId", "c"}, {"availabilityDomain", "Uocm:EU-1 AD-1"}},
       "availabilityDomain=Uocm%3AEU-1+AD-1&compartmentId=c&limit=10"},
      {"upper case sorts before lower case", {{"b", "1"}, {"B", "2"}, {"a", "3"}}, "B=2&a=3&b=1"},
      {"empty value kept", {{"page", ""}, {"limit", "5"}}, "limit=5&page="},
      {"name encoded", {{"display name", "a&b"}}, "display+name=a%26b"},
  };
  for (const auto& c : cases) EXPECT_EQ(queryString(c.parameters), c.query) << c.name;
}

// Common sort implementations handle short ranges by insertion, which keeps equal elements in
// order by itself, so a short list could pass with an unstable sort. Forty entries make that
// unlikely.
TEST(QueryString, ManyParametersOfOneNameKeepTheirOrder) {
  std::vector<QueryParameter> parameters;
  std::string expectedA, expectedZ;
  for (int i = 0; i < 40; ++i) {
    const std::string name = i % 2 == 0 ? "z" : "a";
    parameters.push_back({name, std::to_string(i)});
    // Even numbers go to "z" and odd ones to "a", which gives "a=1&a=3..." and "z=0&z=2...".
    std::string& expected = i % 2 == 0 ? expectedZ : expectedA;
    expected += (expected.empty() ? "" : "&") + name + "=" + std::to_string(i);
  }
  EXPECT_EQ(queryString(parameters), expectedA + "&" + expectedZ);
}

TEST(PathSegmentEncode, KeepsNamesAndEncodesEverythingElse) {
  struct Case {
    std::string_view topic, segment;
  };
  // A blank must become "%20" here, since "+" stands for a blank only in form encoding.
  const Case cases[] = {
      {"oci-launcher_Alerts~2", "oci-launcher_Alerts~2"},
      {"../../v1/admin?x=1#f", "%2E%2E%2F%2E%2E%2Fv1%2Fadmin%3Fx%3D1%23f"},
      {"..", "%2E%2E"},
      {"a b%", "a%20b%25"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pathSegmentEncode(c.topic), c.segment) << c.topic;
}

}  // namespace
}  // namespace oci
