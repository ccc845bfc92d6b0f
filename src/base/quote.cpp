/*
 * Builds the quoted text in one pass. quote decodes one character at a time, passes valid ones to
 * appendEscaped and writes an invalid byte as \x itself. appendEscaped keeps what isPrintable
 * accepts and picks the shortest fitting escape for the rest.
 */
#include "base/quote.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/utf8.h"

namespace oci {
namespace {

struct Range {
  char32_t first, last;
};

// The binary search in isPrintable relies on these ranges being in ascending order without
// overlaps.
constexpr Range kPrintable[] = {
#include "base/printable_ranges.inc"
};

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  std::array<char, 16> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%s%0*x", prefix, digits, value);
  out += buffer.data();
}

void appendEscaped(std::string& out, char32_t c) {
  // Both characters are printable, so this test must come before isPrintable, which would let them
  // through without a backslash.
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (isPrintable(c)) {
    utf8::append(out, c);
    return;
  }
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (c < ' ' || c == 0x7F) {
    appendHex(out, "\\x", c, 2);
  } else if (c < 0x10000) {
    appendHex(out, "\\u", c, 4);
  } else {
    appendHex(out, "\\U", c, 8);
  }
}

}  // namespace

bool isPrintable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  // Finds the first range that starts after c, so only the range before it can hold c. If there is
  // none before it, c lies below the whole table.
  const auto* it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), c,
                                    [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(kPrintable) && c <= std::prev(it)->last;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const utf8::Rune r = utf8::decode(text);
    // The flag decides, not the value: a genuine U+FFFD in the text is valid and stays a
    // character, while a broken byte decodes to the same value.
    if (r.valid) {
      appendEscaped(out, r.value);
    } else {
      appendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
    }
    text.remove_prefix(r.width);
  }
  out += '"';
  return out;
}

}  // namespace oci
