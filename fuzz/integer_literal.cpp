// The number syntax of -t. A number it reads, written back in decimal, reads as the same number.
#include "base/integer_literal.h"

#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const auto value = parseIntegerLiteral(fuzz::asText(data, size));
  if (value) {
    const auto again = parseIntegerLiteral(std::to_string(*value));
    fuzz::check(again && *again == *value, "a number read writes back as itself");
  }
  return 0;
}
