#include "credentials/security_token.h"

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/json_body.h"

namespace oci {
namespace {

using std::chrono::system_clock;

// Seconds since 1970 as a time point; nullopt for anything but a number in a sane range.
std::optional<system_clock::time_point> secondsMember(const nlohmann::json& payload,
                                                      const char* name) {
  const auto it = payload.find(name);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  const double seconds = it->get<double>();
  // Past April 2262 a time point (signed 64-bit nanoseconds) overflows; a token that claims to
  // live that long is broken.
  constexpr double kLastSecond = static_cast<double>(
      std::chrono::floor<std::chrono::seconds>(system_clock::duration::max()).count());
  if (!(seconds >= 0 && seconds <= kLastSecond)) return std::nullopt;
  return system_clock::time_point(std::chrono::seconds(static_cast<int64_t>(seconds)));
}

}  // namespace

Result<SecurityToken> readSecurityToken(std::string text) {
  const size_t firstDot = text.find('.');
  const size_t secondDot =
      firstDot == std::string::npos ? std::string::npos : text.find('.', firstDot + 1);
  if (firstDot == 0 || secondDot == std::string::npos || secondDot == firstDot + 1 ||
      text.find('.', secondDot + 1) != std::string::npos) {
    return fail(std::string(kTokenNotJwt));
  }
  const auto payloadText =
      base64UrlDecode(std::string_view(text).substr(firstDot + 1, secondDot - firstDot - 1));
  if (!payloadText) return fail(std::string(kTokenPayloadUnreadable));
  const auto parsed = parseJsonBody(*payloadText);
  if (!parsed || !parsed->is_object()) return fail(std::string(kTokenPayloadUnreadable));
  const nlohmann::json& payload = *parsed;

  const auto expires = secondsMember(payload, "exp");
  if (!expires) return fail(std::string(kTokenNoExpiry));
  return SecurityToken{std::move(text), *expires};
}

}  // namespace oci
