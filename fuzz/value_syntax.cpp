// The settings' value conversions, each on the whole input, checked against the C library where
// the syntaxes agree: a float it reads (without "_") is strtof's float bit for bit, an integer is
// from_chars' integer, and a list joins back into the text.
#include "settings/value_syntax.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support.h"

namespace {

using oci::fuzz::check;

void checkFloat(const std::string& text) {
  const auto value = oci::parseFloat32(text);
  if (!value) {
    check(!value.error().message().empty(), "a float error says why");
    return;
  }
  if (text.find('_') != std::string::npos) return;
  errno = 0;
  char* end = nullptr;
  const float expected = std::strtof(text.c_str(), &end);
  check(end == text.c_str() + text.size(), "strtof reads the whole float text too");
  if (std::isnan(expected)) {
    check(std::isnan(*value), "NaN is NaN");
  } else {
    check(std::memcmp(&expected, &*value, sizeof expected) == 0,
          "the float is strtof's, bit for bit");
  }
}

void checkInteger(std::string_view text, int bits) {
  const auto value = oci::parseDecimalInteger(text, bits);
  if (!value) return;
  const int64_t limit = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
  check(*value <= limit && *value >= -limit - 1, "the integer fits its bits");
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t expected = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
  check(error == std::errc() && end == text.data() + text.size() && expected == *value,
        "the integer is from_chars' integer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const std::string text(fuzz::asText(data, size));
  (void)parseBool(text);
  checkInteger(text, 32);
  checkInteger(text, 64);
  // strtof stops at a NUL; the parser must refuse one anyway.
  if (text.find('\0') == std::string::npos) {
    checkFloat(text);
  } else {
    check(!parseFloat32(text), "a float text with a NUL is refused");
  }
  const std::string separator = ",";  // the one the settings split at
  const auto items = splitList(text, separator);
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i == 0 ? "" : separator) + items[i];
  check(joined == text, "a list joins back into its text");
  return 0;
}
