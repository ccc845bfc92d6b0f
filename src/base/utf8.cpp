/*
 * Converts between UTF-8 bytes and code points. decode judges the one sequence at the front of a
 * text, and a caller walks the text by removing the returned width, as replaceInvalid does. That
 * width is at least 1, so such a loop ends.
 */
#include "base/utf8.h"

namespace oci::utf8 {
namespace {

// Width 1 makes the caller resume at the very next byte, so a good character after a broken
// sequence survives: \xc3 followed by "A" gives U+FFFD, then "A".
constexpr Rune kInvalid{0xFFFD, 1, false};

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

Rune decode(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t width;
  char32_t value;
  // The smallest value that needs the sequence's length; anything below it is an overlong form.
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    width = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    width = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    width = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() < width) return kInvalid;
  for (size_t i = 1; i < width; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!isContinuation(b)) return kInvalid;
    // Each continuation byte adds six bits: \xc3\xa9 starts as 0x03 and becomes (0x03 << 6) | 0x29
    // = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // \xc0\x80 is refused here: it decodes to 0, below the two-byte minimum of 0x80.
  if (value < minimum || value > 0x10FFFF || surrogate) return kInvalid;
  return {value, width, true};
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string replaceInvalid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Rune r = decode(text);
    if (r.valid) {
      out.append(text.substr(0, r.width));
    } else {
      // The replacement takes three bytes where the broken one took a single byte, so the result
      // can outgrow the reserved size.
      append(out, 0xFFFD);
    }
    text.remove_prefix(r.width);
  }
  return out;
}

}  // namespace oci::utf8
