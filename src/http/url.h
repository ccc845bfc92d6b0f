// The parts of the absolute https URLs that cloud requests are sent to, as signing needs them.
// Only the shape the program itself builds is accepted: scheme "https" (any letter case), "://",
// a host name (letters, digits, "-", "." and "_") or a bracketed IPv6 address, an optional port
// from 1 to 65535, then an optional path and query. User information ("user:password@") is
// refused rather than carried: a signed request must not send credentials in its URL, and no
// error text may show them, so the reasons below never echo it.
#pragma once

#include <string_view>

#include "base/error.h"

namespace oci {

struct UrlParts {
  std::string_view authority;  // host, and ":port" when the URL has one
  std::string_view path;       // "" or from the first "/" on, escapes left as they are
  std::string_view query;      // what follows "?", without it; "" when there is none
};

// The parts point into `url`. Errors are reasons such as
//   invalid character " " in host name "iaas.eu frankfurt.oraclecloud.com"
// meant to follow a caller's own prefix.
Result<UrlParts> splitHttpsUrl(std::string_view url);

// A service host is "https://" and an authority, nothing after it: the base path and the
// operation path are added per request. Returns the authority (pointing into `host`). Reasons
// as for splitHttpsUrl, or
//   unexpected "/x.oraclecloud.com" after the host name
Result<std::string_view> serviceAuthority(std::string_view host);

}  // namespace oci
