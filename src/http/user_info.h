// Keeping URL user-info (a proxy's or an ntfy server's name and password) out of error texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace oci {

// `url` without its user-info: "http://user:pw@proxy:3128/" gives "http://proxy:3128/". A URL
// without a scheme, as proxy variables may hold, loses it the same way: "user:pw@proxy:3128"
// gives "proxy:3128".
std::string withoutUserInfo(std::string_view url);

// `text` with every occurrence of one of `urls` replaced by its form without user-info, and
// then the user-info of every "scheme://user-info@host" left in it removed.
std::string redactUserInfo(std::string_view text, std::span<const std::string> urls);

}  // namespace oci
