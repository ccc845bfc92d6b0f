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
    // Past the scheme, the first thing judged is whether the host has user information before
    // it; the reason then is a fixed text that repeats nothing of it.
    const std::string& message = parts.error().message();
    const size_t start = url.find("://");
    const std::string_view rest = start == url.npos ? "" : url.substr(start + 3);
    const bool userInfo = rest.substr(0, rest.find_first_of("/?#")).find('@') != url.npos;
    if (userInfo && !message.starts_with("scheme ") && !message.starts_with("missing the scheme")) {
      fuzz::check(message == "user information is not allowed before the host name",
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
