#include "http/http.h"

#include <algorithm>

#include "base/ascii.h"

namespace oci {

std::optional<std::string_view> findHeader(const std::vector<HttpHeader>& headers,
                                           std::string_view name) {
  const auto it = std::ranges::find_if(
      headers, [name](const HttpHeader& h) { return equalsIgnoringCase(h.name, name); });
  if (it == headers.end()) return std::nullopt;
  return std::string_view(it->value);
}

}  // namespace oci
