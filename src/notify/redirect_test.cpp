#include "notify/redirect.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(HttpOrigin, ReadsSchemeHostAndPortOfHttpAndHttpsUrls) {
  struct Case {
    std::string_view url;
    HttpOrigin origin;
  };
  const Case cases[] = {
      {"https://ntfy.sh/alerts", {"https", "ntfy.sh", 443}},
      {"http://ntfy.example/alerts", {"http", "ntfy.example", 80}},
      {"HTTPS://NTFY.Example:8443", {"https", "ntfy.example", 8443}},
      {"http://user:pw@host:8080/t?x=1", {"http", "host", 8080}},
      {"http://[::1]:8080/t", {"http", "[::1]", 8080}},
      {"https://h?q", {"https", "h", 443}},
  };
  for (const auto& c : cases) {
    const auto origin = httpOrigin(c.url);
    ASSERT_TRUE(origin.has_value()) << c.url << ": " << origin.error().message();
    EXPECT_EQ(*origin, c.origin) << c.url;
  }
}

TEST(HttpOrigin, RefusesOtherUrlsWithoutRepeatingThem) {
  struct Case {
    std::string_view url;
    std::string_view reason;
  };
  const Case cases[] = {
      {"ntfy.sh/alerts", kNotHttpUrlText},         {"ftp://secret@host/alerts", kNotHttpUrlText},
      {"https:/host/alerts", kNotHttpUrlText},     {"https:///alerts", kNoHostText},
      {"http://user:secret@/alerts", kNoHostText}, {"http://[::1/alerts", kNoHostText},
      {"http://host:99999/alerts", kBadPortText},  {"http://host:0/alerts", kBadPortText},
      {"http://host:8a/alerts", kBadPortText},     {"http://ho st/alerts", kBadCharacterText},
      {"http://host/al\nerts", kBadCharacterText},
  };
  for (const auto& c : cases) {
    const auto origin = httpOrigin(c.url);
    ASSERT_FALSE(origin.has_value()) << c.url;
    EXPECT_EQ(origin.error().message(), c.reason) << c.url;
  }
}

TEST(ResolveReference, ResolvesLocationsAgainstTheCurrentUrl) {
  constexpr std::string_view kBase = "https://a.example/b/c/d?q";
  struct Case {
    std::string_view reference;
    std::string_view resolved;
  };
  const Case cases[] = {
      {"http://other.example:8080/x?y", "http://other.example:8080/x?y"},
      {"https://other.example/a/./b/../c", "https://other.example/a/c"},
      {"//other.example/x", "https://other.example/x"},
      {"/x/y", "https://a.example/x/y"},
      {"g", "https://a.example/b/c/g"},
      {"./g?z", "https://a.example/b/c/g?z"},
      {"../g", "https://a.example/b/g"},
      {"../../../../g", "https://a.example/g"},
      {"g/..", "https://a.example/b/c/"},
      {"?y", "https://a.example/b/c/d?y"},
      {"#frag", "https://a.example/b/c/d?q"},
      {"g#frag", "https://a.example/b/c/g"},
      {"", "https://a.example/b/c/d?q"},
      {"mailto:x@y", "mailto:x@y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveReference(kBase, c.reference), c.resolved) << '"' << c.reference << '"';
  }
  EXPECT_EQ(resolveReference("http://h", "t"), "http://h/t");
  EXPECT_EQ(resolveReference("http://h?x", "t"), "http://h/t");
}

TEST(RedirectedRequest, ChangesMethodAndKeepsTheTokenOnlyWhereItBelongs) {
  const HttpRequest post{
      "POST",
      "https://ntfy.example/alerts",
      {{"Content-Type", "application/json"}, {"Markdown", "yes"}, {"Authorization", "Bearer tk"}},
      "body",
      std::chrono::seconds(10)};
  struct Case {
    std::string_view name;
    int status;
    std::string_view location;
    std::string_view method;
    bool body;
    bool authorization;
  };
  const Case cases[] = {
      {"301 turns into GET", 301, "/moved", "GET", false, true},
      {"302 turns into GET", 302, "/moved", "GET", false, true},
      {"303 turns into GET", 303, "/moved", "GET", false, true},
      {"307 keeps the POST", 307, "/moved", "POST", true, true},
      {"308 keeps the POST", 308, "/moved", "POST", true, true},
      {"another host gets no token", 307, "https://evil.example/alerts", "POST", true, false},
      {"host compared without letter case", 307, "https://NTFY.example/x", "POST", true, true},
      {"another port gets no token", 307, "https://ntfy.example:8443/x", "POST", true, false},
      {"https to http gets no token", 307, "http://ntfy.example/x", "POST", true, false},
  };
  for (const auto& c : cases) {
    const auto next = redirectedRequest(post, c.status, c.location);
    ASSERT_TRUE(next.has_value()) << c.name;
    EXPECT_EQ(next->method, c.method) << c.name;
    EXPECT_EQ(next->body.has_value(), c.body) << c.name;
    EXPECT_EQ(findHeader(next->headers, "Content-Type").has_value(), c.body) << c.name;
    EXPECT_EQ(findHeader(next->headers, "Authorization").has_value(), c.authorization) << c.name;
    EXPECT_EQ(findHeader(next->headers, "Markdown"), "yes") << c.name;
    EXPECT_EQ(next->timeout, post.timeout) << c.name;
  }
  EXPECT_EQ(redirectedRequest(post, 303, "/moved")->url, "https://ntfy.example/moved");

  HttpRequest plain = post;
  plain.url = "http://ntfy.example/alerts";
  EXPECT_TRUE(findHeader(redirectedRequest(plain, 307, "https://ntfy.example/alerts")->headers,
                         "Authorization"))
      << "moving up to https on the same host keeps the token";

  const auto ftp = redirectedRequest(post, 302, "ftp://ntfy.example/alerts");
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error().message(), kNotHttpUrlText);
}

}  // namespace
}  // namespace oci
