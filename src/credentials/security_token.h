// The security token that OCI's federation service gives for instance-principal credentials: a
// JSON Web Token, "<header>.<payload>.<signature>", each part base64url without padding. Only
// the payload is read here, for "exp", the seconds since 1970 at which the token expires;
// checking the token's signature is the services' business.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

inline constexpr std::string_view kTokenNotJwt = "the token is not a JSON web token";
inline constexpr std::string_view kTokenPayloadUnreadable =
    "the token's payload is not a base64url JSON object";
inline constexpr std::string_view kTokenNoExpiry = "the token's payload has no numeric \"exp\"";

struct SecurityToken {
  std::string text;
  std::chrono::system_clock::time_point expires;
};

Result<SecurityToken> readSecurityToken(std::string text);

}  // namespace oci
