#include "http/url.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

TEST(SplitHttpsUrl, SeparatesAuthorityPathAndQuery) {
  struct Case {
    std::string_view url, authority, path, query;
  };
  const Case cases[] = {
      {"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?limit=1&page=",
       "iaas.eu-frankfurt-1.oraclecloud.com", "/20160918/instances", "limit=1&page="},
      {"https://127.0.0.1:8443/20160918/instances", "127.0.0.1:8443", "/20160918/instances", ""},
      {"HTTPS://[::1]:9000/p", "[::1]:9000", "/p", ""},
      {"https://host.example?x=1", "host.example", "", "x=1"},
      {"https://host.example/?", "host.example", "/", ""},
      {"https://my_host", "my_host", "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = splitHttpsUrl(c.url);
    ASSERT_TRUE(parts.has_value()) << c.url << ": " << parts.error().message();
    EXPECT_EQ(parts->authority, c.authority) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
    EXPECT_EQ(parts->query, c.query) << c.url;
  }
}

TEST(ServiceAuthority, RefusesWhatIsNotAnHttpsAuthorityAndSaysWhy) {
  struct Case {
    std::string_view host, result;  // the authority, or the reason it is refused
    bool accepted = false;
  };
  const Case cases[] = {
      {"https://iaas.eu-frankfurt-1.oraclecloud.com", "iaas.eu-frankfurt-1.oraclecloud.com", true},
      {"https://identity.us-ashburn-1.oci.oraclecloud.com:443",
       "identity.us-ashburn-1.oci.oraclecloud.com:443", true},
      {"https://[2001:db8::1]:8443", "[2001:db8::1]:8443", true},
      {"iaas.eu-frankfurt-1.oraclecloud.com", R"(missing the scheme "https://")"},
      {"http://iaas.example", R"(scheme "http" is not "https")"},
      {"https://", "empty host name"},
      {"https://:443", "empty host name"},
      {"https://iaas.eu frankfurt.oraclecloud.com",
       R"(invalid character " " in host name "iaas.eu frankfurt.oraclecloud.com")"},
      {"https://iaas.eu%41.example", R"(invalid character "%" in host name "iaas.eu%41.example")"},
      {"https://iaas.\xc3\xa9.example",
       "invalid character \"\\xc3\" in host name \"iaas.\xc3\xa9.example\""},
      {"https://iaas.example:", R"(invalid port "")"},
      {"https://iaas.example:0", R"(invalid port "0")"},
      {"https://iaas.example:65536", R"(invalid port "65536")"},
      {"https://iaas.example:44x", R"(invalid port "44x")"},
      {"https://iaas.example:1:2", R"(invalid character ":" in host name "iaas.example:1")"},
      {"https://[::1", R"(invalid IPv6 address "[::1")"},
      {"https://[fe80::1%eth0]", R"(invalid IPv6 address "[fe80::1%eth0]")"},
      {"https://iaas.eu/x.oraclecloud.com",
       R"(unexpected "/x.oraclecloud.com" after the host name)"},
      {"https://iaas.example?x", R"(unexpected "?x" after the host name)"},
      {"https://iaas.example#x", R"(a URL fragment ("#") is not allowed)"},
  };
  for (const auto& c : cases) {
    const auto authority = serviceAuthority(c.host);
    ASSERT_EQ(authority.has_value(), c.accepted) << c.host;
    EXPECT_EQ(authority ? *authority : authority.error().message(), c.result) << c.host;
  }
}

TEST(ServiceAuthority, NeverEchoesUserInformation) {
  for (const std::string_view host :
       {"https://admin:s3cr3t@iaas.example", "https://s3cr3t@iaas.example:443", "https://s3cr3t@",
        "s3cr3t@https://iaas.example"}) {
    const auto authority = serviceAuthority(host);
    ASSERT_FALSE(authority.has_value()) << host;
    EXPECT_EQ(authority.error().message().find("s3cr3t"), std::string::npos)
        << authority.error().message();
  }
}

}  // namespace
}  // namespace oci
