// Following an ntfy server's redirects. The transport returns a redirect as the answer it is, so
// the sender decides here where the next request goes and what it carries: the rules below keep
// the access token from reaching a party the user did not name, and from crossing the network
// unencrypted after the user chose https.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "http/http.h"

namespace oci {

// The server an http:// or https:// URL reaches: scheme and host in lower case, the port as
// written or the scheme's default (80, 443). User information ("user:pw@") is not part of it.
struct HttpOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
  bool operator==(const HttpOrigin&) const = default;
};

// The origin of `url`, or a reason that never repeats the URL (it may hold a password):
//   kNotHttpUrlText, kNoHostText, kBadPortText, kBadCharacterText
inline constexpr std::string_view kNotHttpUrlText =
    "address does not begin with http:// or https://";
inline constexpr std::string_view kNoHostText = "address has no host";
inline constexpr std::string_view kBadPortText = "address has an invalid port";
inline constexpr std::string_view kBadCharacterText = "address holds a blank or control character";
Result<HttpOrigin> httpOrigin(std::string_view url);

// `reference` (a Location value) resolved against the absolute `base` the way a browser does:
// absolute, "//host/...", "/path", "path" relative to the base's folder, "?query", with "." and
// ".." segments removed and any fragment dropped.
std::string resolveReference(std::string_view base, std::string_view reference);

// 301, 302, 303, 307 and 308: the answers whose Location is followed.
bool isRedirect(int statusCode);

// The request that follows `current` after a redirect pointed at `location`:
//   - to `location` resolved against current.url; it must be http:// or https:// (else the
//     reason from httpOrigin);
//   - the same method and body, whatever the redirect's status: a notification turned into a
//     bodiless GET (as browsers do after 301, 302 and 303) would be lost, and a 200 for that GET
//     would be taken for a delivered message;
//   - Authorization dropped when the host changes, when https turns into http, or when the
//     port changes under the same scheme (http to https on the same host keeps it); a request
//     without it never regains it, so a token dropped once stays dropped down the chain;
//   - every other header and the timeout kept.
Result<HttpRequest> redirectedRequest(const HttpRequest& current, std::string_view location);

}  // namespace oci
