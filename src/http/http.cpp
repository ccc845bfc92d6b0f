#include "http/http.h"

#include <algorithm>
#include <cctype>

namespace oci {

std::optional<std::string_view> findHeader(const std::vector<HttpHeader>& headers,
                                           std::string_view name) {
  const auto sameName = [name](const HttpHeader& h) {
    return std::ranges::equal(h.name, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto it = std::ranges::find_if(headers, sameName);
  if (it == headers.end()) return std::nullopt;
  return std::string_view(it->value);
}

}  // namespace oci
