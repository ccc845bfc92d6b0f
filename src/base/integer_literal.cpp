/*
 * Turns signed integer text into an int64_t or a LiteralError. parseIntegerLiteral takes off one
 * sign and hands the rest to parseUnsigned, which picks the base, accumulates a 64-bit magnitude
 * and checks the underscores; the signed limits are applied last, since the negative side reaches
 * one further than the positive.
 */
#include "base/integer_literal.h"

#include <limits>

#include "base/ascii.h"

namespace oci {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether every "_" in `text` (sign already removed) stands between two digits or between the
// base prefix and a digit.
bool underscoresAllowed(std::string_view text) {
  enum { kStart, kDigit, kUnderscore, kOther } saw = kStart;
  size_t i = 0;
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0') {
    const char p = asciiLower(text[1]);
    if (p == 'b' || p == 'o' || p == 'x') {
      i = 2;
      saw = kDigit;  // the prefix counts as a digit here
      hex = p == 'x';
    }
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigit(c) || (hex && asciiLower(c) >= 'a' && asciiLower(c) <= 'f')) {
      saw = kDigit;
    } else if (c == '_') {
      if (saw != kDigit) return false;
      saw = kUnderscore;
    } else {
      if (saw == kUnderscore) return false;
      saw = kOther;
    }
  }
  return saw != kUnderscore;
}

std::expected<uint64_t, LiteralError> parseUnsigned(std::string_view text) {
  if (text.empty()) return std::unexpected(LiteralError::kSyntax);
  const std::string_view whole = text;
  unsigned base = 10;
  if (text[0] == '0') {
    // A prefix letter counts only with something after it: "0x" is read as octal, where "x" (33)
    // is no digit, so it fails as kSyntax.
    const char p = text.size() >= 3 ? asciiLower(text[1]) : '\0';
    base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
    text.remove_prefix(p == 'x' || p == 'b' || p == 'o' ? 2 : 1);
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // The smallest n for which n * base no longer fits: 1844674407370955162 for base 10. Testing it
  // first keeps the product below from wrapping, and the kMax - digit test then covers the
  // addition.
  const uint64_t cutoff = kMax / base + 1;
  uint64_t n = 0;
  // Overflow only decides the error once the rest of the text is known to be well formed.
  bool overflow = false;
  bool underscores = false;
  for (const char c : text) {
    unsigned digit;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (isDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (asciiLower(c) >= 'a' && asciiLower(c) <= 'z') {
      digit = static_cast<unsigned>(asciiLower(c) - 'a' + 10);
    } else {
      return std::unexpected(LiteralError::kSyntax);
    }
    if (digit >= base) return std::unexpected(LiteralError::kSyntax);
    if (overflow || n >= cutoff || n * base > kMax - digit) {
      overflow = true;
    } else {
      n = n * base + digit;
    }
  }
  // The loop skipped underscores wherever they stood, so their places are checked here on the text
  // with its prefix: "0x_1f" passes, "1__0" does not.
  if (underscores && !underscoresAllowed(whole)) return std::unexpected(LiteralError::kSyntax);
  if (overflow) return std::unexpected(LiteralError::kRange);
  return n;
}

}  // namespace

std::expected<int64_t, LiteralError> parseIntegerLiteral(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto magnitude = parseUnsigned(text);
  if (!magnitude) return std::unexpected(magnitude.error());
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |INT64_MIN|
  if (negative) {
    if (*magnitude > kLimit) return std::unexpected(LiteralError::kRange);
    // Negating while unsigned avoids signed overflow: for 2^63 the result is again 2^63, which
    // converts to INT64_MIN.
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude >= kLimit) return std::unexpected(LiteralError::kRange);
  return static_cast<int64_t>(*magnitude);
}

}  // namespace oci
