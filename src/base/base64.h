// Base64 of RFC 4648: the standard alphabet with "=" padding, and the URL-safe alphabet that
// JSON Web Tokens use without padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oci {

// Standard alphabet, padded.
std::string base64Encode(std::string_view bytes);

// Standard alphabet. Strict: the length is a multiple of 4, "=" only as one or two final
// characters, nothing outside the alphabet (blanks included). nullopt when the text breaks a
// rule.
std::optional<std::string> base64Decode(std::string_view text);

// URL-safe alphabet ("-" and "_" for "+" and "/"), padding optional. nullopt when the text holds
// a character outside the alphabet or its length cannot be that of an encoding.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace oci
