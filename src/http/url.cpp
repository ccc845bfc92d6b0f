#include "http/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "base/ascii.h"
#include "base/format.h"

namespace oci {
namespace {

constexpr std::string_view kMissingScheme = "missing the scheme \"https://\"";
constexpr std::string_view kNotHttps = "scheme %q is not \"https\"";
constexpr std::string_view kUserInfo = "user information is not allowed before the host name";
constexpr std::string_view kEmptyHost = "empty host name";
constexpr std::string_view kBadHostCharacter = "invalid character %q in host name %q";
constexpr std::string_view kBadIpv6 = "invalid IPv6 address %q";
constexpr std::string_view kBadPort = "invalid port %q";
constexpr std::string_view kFragment = "a URL fragment (\"#\") is not allowed";
constexpr std::string_view kTrailing = "unexpected %q after the host name";

bool isAsciiAlpha(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// RFC 3986's scheme syntax. A "scheme" outside it is likely not one at all, and is not echoed.
bool looksLikeScheme(std::string_view s) {
  return !s.empty() && isAsciiAlpha(s.front()) && std::ranges::all_of(s, [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

Status checkHostName(std::string_view host) {
  if (host.empty()) return fail(std::string(kEmptyHost));
  if (host.front() == '[') {
    const auto ipv6 = [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
    };
    if (host.size() < 3 || host.back() != ']' ||
        !std::ranges::all_of(host.substr(1, host.size() - 2), ipv6)) {
      return fail(format(kBadIpv6, {host}));
    }
    return {};
  }
  const auto bad = std::ranges::find_if_not(host, [](char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_';
  });
  if (bad != host.end()) return fail(format(kBadHostCharacter, {std::string(1, *bad), host}));
  return {};
}

Status checkPort(std::string_view port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  const bool digitsOnly = std::ranges::all_of(port, isAsciiDigit);
  if (port.empty() || !digitsOnly || error != std::errc() || end != port.data() + port.size() ||
      value == 0 || value > 65535) {
    return fail(format(kBadPort, {port}));
  }
  return {};
}

// `authority` holds no "/", "?" or "#".
Status checkAuthority(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return fail(std::string(kUserInfo));
  // The port follows the last ":" outside an IPv6 address's brackets.
  const bool bracketed = authority.starts_with('[');
  const size_t closing = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  const bool hasPort = colon != std::string_view::npos &&
                       (bracketed ? closing != std::string_view::npos && colon > closing : true);
  if (auto host = checkHostName(hasPort ? authority.substr(0, colon) : authority); !host) {
    return host;
  }
  if (hasPort) return checkPort(authority.substr(colon + 1));
  return {};
}

}  // namespace

Result<UrlParts> splitHttpsUrl(std::string_view url) {
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos || !looksLikeScheme(url.substr(0, separator))) {
    return fail(std::string(kMissingScheme));
  }
  const std::string_view scheme = url.substr(0, separator);
  if (!equalsIgnoringCase(scheme, "https")) return fail(format(kNotHttps, {scheme}));

  const std::string_view rest = url.substr(separator + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  UrlParts parts;
  parts.authority = rest.substr(0, authorityEnd);
  if (auto checked = checkAuthority(parts.authority); !checked) return fail(checked.error());

  std::string_view tail = rest.substr(authorityEnd);
  if (tail.find('#') != std::string_view::npos) return fail(std::string(kFragment));
  const size_t question = std::min(tail.find('?'), tail.size());
  parts.path = tail.substr(0, question);
  if (question < tail.size()) parts.query = tail.substr(question + 1);
  return parts;
}

Result<std::string_view> serviceAuthority(std::string_view host) {
  const auto parts = splitHttpsUrl(host);
  if (!parts) return fail(parts.error());
  const std::string_view afterAuthority = host.substr(
      static_cast<size_t>(parts->authority.data() - host.data()) + parts->authority.size());
  if (!afterAuthority.empty()) return fail(format(kTrailing, {afterAuthority}));
  return parts->authority;
}

}  // namespace oci
