/*
 * Splits a path at its slashes, keeps the surviving parts on a stack of views into the caller's
 * text, and joins them again.
 */
#include "base/path.h"

#include <vector>

namespace oci {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t leadingDotDots = 0;  // ".." that climb above a relative start are kept
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // npos + 1 would wrap to 0 and the loop would never end, so the last part removes the rest
    // explicitly.
    path.remove_prefix(slash == path.npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The first leadingDotDots entries are kept ".." parts, which a later ".." must not cancel:
      // "a/../.." drops "a", then keeps the second "..".
      if (parts.size() > leadingDotDots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++leadingDotDots;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace oci
