#include "http/user_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oci {
namespace {

TEST(UserInfo, WithoutUserInfo) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"http://user:pw@proxy:3128/", "http://proxy:3128/"},
      {"http://user:pw@proxy:3128", "http://proxy:3128"},
      {"user:pw@proxy:3128", "proxy:3128"},
      {"https://u@host/path@x?q=a@b", "https://host/path@x?q=a@b"},
      {"https://u:p%40q@host?x=@", "https://host?x=@"},
      {"http://proxy:3128", "http://proxy:3128"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutUserInfo(c.url), c.expected) << c.url;
}

TEST(UserInfo, RedactsUrlsInsideMessages) {
  struct Case {
    std::string text;
    std::vector<std::string> urls;
    std::string expected;
  };
  const Case cases[] = {
      {"Unsupported proxy scheme for 'socks9://u:secret@h:1'",
       {},
       "Unsupported proxy scheme for 'socks9://h:1'"},
      {"Post \"https://u:p@a/x\": via http://v:q@b and http://c/d@e",
       {},
       "Post \"https://a/x\": via http://b and http://c/d@e"},
      {"Unsupported proxy syntax in 'u:secret@h:1' (twice: 'u:secret@h:1')",
       {"u:secret@h:1", "http://no-user-info:1"},
       "Unsupported proxy syntax in 'h:1' (twice: 'h:1')"},
      {"mail admin@example.test, nothing to hide", {}, "mail admin@example.test, nothing to hide"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactUserInfo(c.text, c.urls), c.expected) << c.text;
}

}  // namespace
}  // namespace oci
