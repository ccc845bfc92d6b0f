// Lexical path handling; nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace oci {

// The shortest equivalent of `path` by lexical rules alone: repeated "/" become one, "." parts
// go, a ".." part removes the part before it (at the root it is dropped), no trailing "/".
// An empty result is ".".
std::string cleanPath(std::string_view path);

}  // namespace oci
