// A service URL, split as signing needs it and checked as a service host. The parts put back
// together give the URL; user information never reaches an error text.
#include "http/url.h"

#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const std::string_view url = fuzz::asText(data, size);
  const auto parts = splitHttpsUrl(url);
  (void)serviceAuthority(url);
  if (!parts) {
    const size_t start = url.find("://");
    const std::string_view rest = start == url.npos ? "" : url.substr(start + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos && at >= 4 &&
        !parts.error().message().starts_with("scheme ")) {
      fuzz::check(parts.error().message().find(authority.substr(0, at)) == std::string::npos,
                  "user information never reaches an error");
    }
    return 0;
  }
  const size_t schemeLength = url.find("://") + 3;
  std::string rebuilt = std::string(url.substr(0, schemeLength)) + std::string(parts->authority) +
                        std::string(parts->path);
  if (rebuilt.size() < url.size()) rebuilt += "?" + std::string(parts->query);
  fuzz::check(rebuilt == url, "the parts put together give the URL");
  return 0;
}
