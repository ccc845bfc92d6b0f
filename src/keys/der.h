// Just enough DER (ITU-T X.690) to tell the shape of a structure before OpenSSL is asked to
// decode it: one element at a time, definite lengths only, single-octet tags only. Nothing here
// checks what an element's content means.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace oci {

inline constexpr uint8_t kDerInteger = 0x02;
inline constexpr uint8_t kDerSequence = 0x30;

struct DerElement {
  uint8_t tag;
  std::string_view content;  // a view into the input
};

// The element at the start of `in`, and `in` moved past it. nullopt, with `in` unspecified, when
// `in` does not start with a whole element: truncated, an indefinite length, a length of more
// than four octets, or a multi-octet tag.
std::optional<DerElement> takeDerElement(std::string_view& in);

// Whether `bytes` is exactly one SEQUENCE, nothing before or after it.
bool isOneDerSequence(std::string_view bytes);

}  // namespace oci
