// The %q form of the program's messages: a text in double quotes in which a double quote and a
// backslash get a backslash, control characters get their escapes (\n, \t, \x01 …), characters
// that are not printable get \u or \U escapes, and each byte that is not valid UTF-8 is written
// as \x and two hexadecimal digits. Printable characters, non-ASCII included, stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace oci {

std::string quote(std::string_view text);

// Whether %q leaves the character unescaped: a letter, mark, number, punctuation or symbol,
// or the ASCII space.
bool isPrintable(char32_t c);

}  // namespace oci
