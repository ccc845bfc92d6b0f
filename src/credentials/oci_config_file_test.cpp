/*
 * Feeds short texts to readOciProfile, asking for DEFAULT throughout, and compares the outcome in
 * full: the complete map of values on success, the complete error text on failure. A stray key
 * from another profile or a value leaked into a message therefore fails its case.
 */
#include "credentials/oci_config_file.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

using Values = std::map<std::string, std::string>;

TEST(OciConfigFile, ReadsTheNamedProfile) {
  struct Case {
    std::string_view name, text;
    Values values;
  };
  // The second case sets "user" in both profiles, so it fails if the values of [OTHER] run into
  // [DEFAULT]; its padded "  user =  u  " must come out as "u".
  const Case cases[] = {
      {"plain", "[DEFAULT]\nuser=u\ntenancy=t\n", {{"tenancy", "t"}, {"user", "u"}}},
      {"blanks, comments, CR LF, other profiles",
       "# made by hand\r\n\r\n[OTHER]\r\nuser = other\r\n[ DEFAULT ]\r\n; note\r\n"
       "  user =  u  \r\nregion=eu-frankfurt-1\r\n",
       {{"region", "eu-frankfurt-1"}, {"user", "u"}}},
      {"value keeps '=' and '#'", "[DEFAULT]\npass_phrase=a=b # c\n", {{"pass_phrase", "a=b # c"}}},
      {"keys in any case", "[DEFAULT]\nKey_File=~/k.pem\n", {{"key_file", "~/k.pem"}}},
      {"byte-order mark", "\xef\xbb\xbf[DEFAULT]\nuser=u", {{"user", "u"}}},
      {"empty value kept as empty", "[DEFAULT]\nregion=\n", {{"region", ""}}},
  };
  for (const auto& c : cases) {
    const auto profile = readOciProfile(c.text, "DEFAULT");
    ASSERT_TRUE(profile.has_value()) << c.name << ": " << profile.error().message();
    EXPECT_EQ(profile->values, c.values) << c.name;
  }
  // The map keeps the empty value, as the last case shows, while get treats it as absent.
  EXPECT_EQ(readOciProfile("[DEFAULT]\nregion=\n", "DEFAULT")->get("region"), std::nullopt);
}

TEST(OciConfigFile, MistakesNameTheLineAndNeverTheValue) {
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {"[DEFAULT]\nuser u-secret\n", R"(line 2: expected "key=value" or "[PROFILE]")"},
      {"[DEFAULT]\n=secret\n", R"(line 2: expected "key=value" or "[PROFILE]")"},
      {"user=u\n[DEFAULT]\n", R"(line 1: "user" is set before any [PROFILE] header)"},
      {"[DEFAULT]\r\npass_phrase=one\r\npass_phrase=two\r\n",
       R"(line 3: "pass_phrase" is set twice in [DEFAULT])"},
      {"[DEFAULT]\nuser=u\n[DEFAULT]\n", "line 3: [DEFAULT] appears twice"},
      {"[ADMIN]\nuser=u\n", "no [DEFAULT] profile"},
      {"", "no [DEFAULT] profile"},
  };
  for (const auto& c : cases) {
    const auto profile = readOciProfile(c.text, "DEFAULT");
    ASSERT_FALSE(profile.has_value()) << c.text;
    EXPECT_EQ(profile.error().message(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace oci
