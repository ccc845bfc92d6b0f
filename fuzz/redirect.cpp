// An ntfy server's redirect: the input's first line is the URL asked for, the rest the Location
// header of the answer. The redirected request goes to an http(s) origin, and the token goes
// only where the rules let it.
#include "notify/redirect.h"

#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const std::string_view text = fuzz::asText(data, size);
  const size_t end = text.find('\n');
  HttpRequest current;
  current.method = "POST";
  current.url = std::string(text.substr(0, end));
  current.headers = {{"Authorization", "Bearer tk_fuzz"}, {"Content-Type", "text/plain"}};
  current.body = "message";
  const std::string_view location = end == text.npos ? "" : text.substr(end + 1);
  (void)httpOrigin(current.url);
  (void)resolveReference(current.url, location);
  const auto next = redirectedRequest(current, location);
  if (!next) return 0;
  const auto to = httpOrigin(next->url);
  fuzz::check(to.has_value(), "a redirect goes to an http or https URL");
  fuzz::check(to->port >= 1 && to->port <= 65535, "a port within range");
  if (findHeader(next->headers, "Authorization")) {
    const auto from = httpOrigin(current.url);
    fuzz::check(from && from->host == to->host, "the token stays with its host");
    fuzz::check(!(from->scheme == "https" && to->scheme == "http"), "the token stays on https");
  }
  fuzz::check(next->method == "POST" && next->body == current.body,
              "every redirect repeats the POST with its body");
  return 0;
}
