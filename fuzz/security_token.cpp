// A security token (JSON web token): the input is the token text, read for its expiry.
#include "credentials/security_token.h"

#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const std::string text(fuzz::asText(data, size));
  const auto token = readSecurityToken(text);
  if (!token) return 0;
  fuzz::check(token->text == text, "the token is kept as given");
  fuzz::check(std::count(text.begin(), text.end(), '.') == 2, "a token has three parts");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(token->expires.time_since_epoch());
  fuzz::check(seconds.count() >= 0 && seconds.count() < 253402300800,
              "expiry within years 1970-9999");
  return 0;
}
