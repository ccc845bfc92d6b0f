/*
 * Checks httpOrigin, resolveReference and redirectedRequest with literal inputs and expected
 * results. The functions work on values alone, so no transport, clock or logger is set up. The
 * tests follow the order in which redirectedRequest builds on the other two, so when several fail,
 * the earliest is the best place to start.
 */
#include "notify/redirect.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(HttpOrigin, ReadsSchemeHostAndPortOfHttpAndHttpsUrls) {
  struct Case {
    std::string_view url;
    HttpOrigin origin;
  };
  // Besides the default ports and letter case, the rows hold the awkward colons: one in
  // "user:pw@", several inside the brackets of an IPv6 host, and a query that follows the host
  // without a slash.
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
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(origin.has_value()) << c.url << ": " << origin.error().message();
    EXPECT_EQ(*origin, c.origin) << c.url;
  }
}

TEST(HttpOrigin, RefusesOtherUrlsWithoutRepeatingThem) {
  struct Case {
    std::string_view url;
    std::string_view reason;
  };
  // Near misses for each reason: one slash instead of two, an empty host with and without user
  // information, an unclosed bracket, ports on both sides of 1 to 65535, and a bad character in
  // the host as well as in the path.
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
    // Equality with a fixed text also proves that neither "secret" nor any other part of the URL
    // got into the message.
    EXPECT_EQ(origin.error().message(), c.reason) << c.url;
  }
}

TEST(ResolveReference, ResolvesLocationsAgainstTheCurrentUrl) {
  // Has a folder, a last segment and a query, so each row shows which of them survive: "g"
  // replaces "d?q", while "?y" keeps "d".
  constexpr std::string_view kBase = "https://a.example/b/c/d?q";
  struct Case {
    std::string_view reference;
    std::string_view resolved;
  };
  // Two rows sit at the edges of dot removal: "../../../../g" asks for more levels than the base
  // has and stops at the root, and "g/.." leaves the folder with its closing slash.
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
  // Bases without a path: the slash has to be supplied, and in the second one "?x" must not be
  // taken for part of the folder.
  EXPECT_EQ(resolveReference("http://h", "t"), "http://h/t");
  EXPECT_EQ(resolveReference("http://h?x", "t"), "http://h/t");
}

TEST(RedirectedRequest, KeepsThePostAndTheTokenOnlyWhereItBelongs) {
  // Carries two headers besides Authorization, so the test can tell dropping that one from
  // dropping them all.
  const HttpRequest post{
      "POST",
      "https://ntfy.example/alerts",
      {{"Content-Type", "application/json"}, {"Markdown", "yes"}, {"Authorization", "Bearer tk"}},
      "body",
      std::chrono::seconds(10)};
  struct Case {
    std::string_view name;
    std::string_view location;
    bool authorization;
  };
  // Only the last column varies in what is expected; method, body, timeout and the other headers
  // must survive every row. The port row compares 8443 with the implied 443.
  const Case cases[] = {
      {"same host", "/moved", true},
      {"another host gets no token", "https://evil.example/alerts", false},
      {"host compared without letter case", "https://NTFY.example/x", true},
      {"another port gets no token", "https://ntfy.example:8443/x", false},
      {"https to http gets no token", "http://ntfy.example/x", false},
  };
  for (const auto& c : cases) {
    const auto next = redirectedRequest(post, c.location);
    ASSERT_TRUE(next.has_value()) << c.name;
    EXPECT_EQ(next->method, "POST") << c.name;
    EXPECT_EQ(next->body, "body") << c.name;
    EXPECT_EQ(findHeader(next->headers, "Content-Type"), "application/json") << c.name;
    EXPECT_EQ(findHeader(next->headers, "Authorization").has_value(), c.authorization) << c.name;
    EXPECT_EQ(findHeader(next->headers, "Markdown"), "yes") << c.name;
    EXPECT_EQ(next->timeout, post.timeout) << c.name;
  }
  EXPECT_EQ(redirectedRequest(post, "/moved")->url, "https://ntfy.example/moved");

  // The reverse of the last row: http to https on the same host keeps the token although the port
  // moves from 80 to 443.
  HttpRequest plain = post;
  plain.url = "http://ntfy.example/alerts";
  EXPECT_TRUE(
      findHeader(redirectedRequest(plain, "https://ntfy.example/alerts")->headers, "Authorization"))
      << "moving up to https on the same host keeps the token";

  // Resolving this address succeeds, so the refusal comes from the httpOrigin check that follows.
  const auto ftp = redirectedRequest(post, "ftp://ntfy.example/alerts");
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error().message(), kNotHttpUrlText);
}

}  // namespace
}  // namespace oci
