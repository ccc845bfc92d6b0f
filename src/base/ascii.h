// Letter case of ASCII text, the same in every locale: region names, configuration keys,
// switches and number prefixes are ASCII, and the user's locale must not change how they match.
#pragma once

#include <string>
#include <string_view>

namespace oci {

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = asciiLower(c);
  return lower;
}

// Whether `text` is `lowerWord` in any letter case.
constexpr bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (asciiLower(text[i]) != lowerWord[i]) return false;
  }
  return true;
}

}  // namespace oci
