#include "keys/der.h"

namespace oci {

std::optional<DerElement> takeDerElement(std::string_view& in) {
  constexpr uint8_t kHighTagNumber = 0x1f;
  constexpr uint8_t kLongLength = 0x80;
  constexpr size_t kMaxLengthOctets = 4;

  if (in.size() < 2) return std::nullopt;
  const auto tag = static_cast<uint8_t>(in[0]);
  const auto first = static_cast<uint8_t>(in[1]);
  if ((tag & kHighTagNumber) == kHighTagNumber) return std::nullopt;
  in.remove_prefix(2);

  size_t length = first;
  if (first >= kLongLength) {
    const size_t octets = first - kLongLength;
    if (octets == 0 || octets > kMaxLengthOctets || in.size() < octets) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<uint8_t>(in[i]);
    in.remove_prefix(octets);
  }
  if (in.size() < length) return std::nullopt;
  const DerElement element{tag, in.substr(0, length)};
  in.remove_prefix(length);
  return element;
}

bool isOneDerSequence(std::string_view bytes) {
  const auto element = takeDerElement(bytes);
  return element && element->tag == kDerSequence && bytes.empty();
}

}  // namespace oci
