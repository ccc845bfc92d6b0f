/*
 * Works out where a redirect leads and whether the Authorization header may go along, by slicing
 * strings rather than using a URL library. redirectedRequest copies the current request, lets
 * resolveReference turn the Location into an absolute URL and passes the result to httpOrigin.
 * That function refuses unusable addresses and gives the normalized origins that
 * keepsAuthorization compares. resolveReference does not judge its result, so the httpOrigin check
 * has to follow it. No state is kept between calls.
 */
#include "notify/redirect.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/ascii.h"

namespace oci {
namespace {

// The scheme of an absolute reference ("HTTP" in "HTTP://x"), or "" when there is none.
std::string_view schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = url.substr(0, colon);
  // The cast matters: std::isalpha is undefined for a negative char, which a non-ASCII byte can
  // be.
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  const bool valid = std::ranges::all_of(
      scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  return valid ? scheme : std::string_view{};
}

// Three views into the string given to piecesOf, which must stay alive while they are used. Joined
// in order they give that string back.
struct Pieces {
  std::string_view prefix;  // "scheme://authority"
  std::string_view path;
  std::string_view query;  // with its "?", or ""
};

// REQUIRES: `url` is absolute with an authority and has no fragment.
Pieces piecesOf(std::string_view url) {
  const size_t authorityStart = url.find("//") + 2;
  const size_t authorityEnd = std::min(url.find_first_of("/?", authorityStart), url.size());
  const size_t queryStart = std::min(url.find('?', authorityEnd), url.size());
  return {url.substr(0, authorityEnd), url.substr(authorityEnd, queryStart - authorityEnd),
          url.substr(queryStart)};
}

// "." and ".." segments removed, as a browser does before requesting a path.
std::string removeDotSegments(std::string_view path) {
  // Moves one segment at a time from `in` to `out`, and each round shortens `in`, so the loop
  // ends. With "/b/c/../g", "/b" and "/c" move over, "/../g" becomes "/g" while "/c" is cut off
  // again, and the result is "/b/g".
  std::string in(path);
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      // Removes two of the three characters, so the remaining slash opens the next segment.
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = "/" + in.substr(in == "/.." ? 3 : 4);
      const size_t last = out.rfind('/');
      // With nothing left in `out`, a ".." changes nothing, so a path cannot climb above the root.
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // The search starts at 1 because a leading slash belongs to the segment being moved.
      const size_t next = in.find('/', 1);
      const size_t length = next == std::string::npos ? in.size() : next;
      out += in.substr(0, length);
      in.erase(0, length);
    }
  }
  return out;
}

std::string withoutFragment(std::string_view text) {
  return std::string(text.substr(0, std::min(text.find('#'), text.size())));
}

// Expects origins from httpOrigin, whose lower-case scheme and host make plain comparison enough.
bool keepsAuthorization(const HttpOrigin& from, const HttpOrigin& to) {
  if (from.host != to.host) return false;
  if (from.scheme == "https" && to.scheme == "http") return false;
  // Differing schemes can only mean http to https at this point. Their default ports, 80 and 443,
  // differ anyway, so the port counts only when the scheme stays the same.
  return from.scheme != to.scheme || from.port == to.port;
}

}  // namespace

Result<HttpOrigin> httpOrigin(std::string_view url) {
  // Covers the whole URL, path and query included, before anything else, so this reason wins over
  // the others. Bytes above 0x7f pass.
  const bool hasBadCharacter =
      std::ranges::any_of(url, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
  if (hasBadCharacter) return fail(std::string(kBadCharacterText));
  const std::string scheme = asciiLower(schemeOf(url));
  if ((scheme != "http" && scheme != "https") || url.substr(scheme.size(), 3) != "://") {
    return fail(std::string(kNotHttpUrlText));
  }
  std::string_view authority = url.substr(scheme.size() + 3);
  authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
  // Takes the last "@", so one inside a password does not end up in the host. The authority was
  // cut at the first "/", "?" or "#", so an "@" in the path plays no part.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives "[::1]" and ":8080".
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail(std::string(kNoHostText));
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return fail(std::string(kBadPortText));
  } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (host.empty() || host == "[]") return fail(std::string(kNoHostText));
  HttpOrigin origin{scheme, asciiLower(host), scheme == "https" ? 443 : 80};
  // `port` still has its colon here, so a bare "host:" keeps the scheme's default.
  if (port.size() > 1) {
    port.remove_prefix(1);
    // The number must use up the whole text: "8a" stops early and is refused. 99999 parses but
    // fails the range check, as does 0.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), origin.port);
    if (error != std::errc() || end != port.data() + port.size() || origin.port < 1 ||
        origin.port > 65535) {
      return fail(std::string(kBadPortText));
    }
  }
  return origin;
}

std::string resolveReference(std::string_view base, std::string_view reference) {
  const std::string ref = withoutFragment(reference);
  if (const std::string_view scheme = schemeOf(ref); !scheme.empty()) {
    // Only a URL with an authority has a path to clean; others (mailto:) are refused later.
    if (ref.compare(scheme.size(), 3, "://") != 0) return ref;
    const Pieces p = piecesOf(ref);
    return std::string(p.prefix) + removeDotSegments(p.path) + std::string(p.query);
  }
  const std::string baseUrl = withoutFragment(base);
  if (ref.starts_with("//")) {
    // Borrows the base's scheme and resolves again. The reference now has a scheme, so for an
    // absolute base this goes one level deep.
    return resolveReference(base, std::string(schemeOf(baseUrl)) + ":" + ref);
  }
  const Pieces b = piecesOf(baseUrl);
  const std::string prefix(b.prefix);
  // Also reached for "#frag", whose fragment is already gone. This is the one case that keeps the
  // base's query.
  if (ref.empty()) return prefix + std::string(b.path) + std::string(b.query);
  if (ref.starts_with('?')) return prefix + std::string(b.path) + ref;
  // The query is set aside so that dots and slashes in it are not treated as path segments.
  const size_t queryStart = std::min(ref.find('?'), ref.size());
  const std::string query = ref.substr(queryStart);
  std::string path = ref.substr(0, queryStart);
  if (!path.starts_with('/')) {
    // The folder runs through the last slash: "/b/c/d" gives "/b/c/", so "g" becomes "/b/c/g". A
    // base without a path counts as "/".
    const size_t slash = b.path.rfind('/');
    const std::string folder =
        slash == std::string_view::npos ? "/" : std::string(b.path.substr(0, slash + 1));
    path = folder + path;
  }
  return prefix + removeDotSegments(path) + query;
}

bool isRedirect(int statusCode) {
  return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
         statusCode == 308;
}

Result<HttpRequest> redirectedRequest(const HttpRequest& current, std::string_view location) {
  HttpRequest next = current;
  next.url = resolveReference(current.url, location);
  const auto to = httpOrigin(next.url);
  if (!to) return fail(to.error());
  const auto from = httpOrigin(current.url);
  const auto drop = [&next](std::string_view name) {
    std::erase_if(next.headers,
                  [name](const HttpHeader& h) { return equalsIgnoringCase(h.name, name); });
  };
  // If the current URL cannot be read, there is nothing to compare with and the header is dropped
  // too.
  if (!from || !keepsAuthorization(*from, *to)) drop("authorization");
  return next;
}

}  // namespace oci
