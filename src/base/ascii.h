// Letter case of ASCII text, the same in every locale: what the program matches without regard
// to case (region names, configuration keys, switches, number prefixes, header names, URL
// schemes, month names) is ASCII, and the user's locale must not change how it matches. Bytes
// other than A-Z and a-z, those of UTF-8 included, are never changed.
#pragma once

#include <string>
#include <string_view>

namespace oci {

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = asciiLower(c);
  return lower;
}

// Whether `a` and `b` are the same text when ASCII letter case is ignored ("Host", "HOST").
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace oci
