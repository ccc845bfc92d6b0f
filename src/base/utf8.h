// Strict UTF-8 decoding: overlong forms, surrogates and code points above U+10FFFF are invalid.
#pragma once

#include <string>
#include <string_view>

namespace oci::utf8 {

struct Rune {
  char32_t value;  // U+FFFD when !valid
  size_t width;    // bytes consumed; 1 for an invalid byte
  bool valid;
};

// REQUIRES: !text.empty(). Decodes the character at the start of `text`.
Rune decode(std::string_view text);

// Appends the UTF-8 encoding of `c` (a valid code point) to `out`.
void append(std::string& out, char32_t c);

// `text` with every byte that is not part of a valid sequence replaced by U+FFFD.
std::string replaceInvalid(std::string_view text);

}  // namespace oci::utf8
