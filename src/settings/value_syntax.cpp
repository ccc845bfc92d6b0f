#include "settings/value_syntax.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/ascii.h"
#include "base/format.h"

namespace oci {
namespace {

constexpr std::string_view kParseBool = "ParseBool";
constexpr std::string_view kParseInt = "ParseInt";
constexpr std::string_view kParseFloat = "ParseFloat";
constexpr std::string_view kInvalidSyntax = "%s: parsing %q: invalid syntax";
constexpr std::string_view kOutOfRange = "%s: parsing %q: value out of range";
constexpr std::string_view kOutOfBounds = "%s: parsing %q: value out of range %d to %d";

std::unexpected<Error> syntaxError(std::string_view conversion, std::string_view text) {
  return fail(format(kInvalidSyntax, {conversion, text}));
}

std::unexpected<Error> rangeError(std::string_view conversion, std::string_view text) {
  return fail(format(kOutOfRange, {conversion, text}));
}

struct BoolSpelling {
  std::string_view text;
  bool value;
};

constexpr BoolSpelling kBoolSpellings[] = {
    {"1", true},  {"t", true},  {"T", true},  {"true", true},   {"TRUE", true},   {"True", true},
    {"0", false}, {"f", false}, {"F", false}, {"false", false}, {"FALSE", false}, {"False", false},
};

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// An optional "+" or "-", then one or more ASCII decimal digits and nothing else.
bool isDecimalInteger(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), isDecimalDigit);
}

bool isHexDigit(char c) {
  return isDecimalDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'f');
}

// Reads the run of digits at `pos`, copying the digits without their "_" to `plain`. A "_" must
// stand between two digits, or first in the run when `afterPrefix` (the run follows "0x").
// Returns the number of digits read, or nullopt for a misplaced "_".
std::optional<size_t> readDigits(std::string_view text, size_t& pos, bool hex, bool afterPrefix,
                                 std::string& plain) {
  size_t digits = 0;
  bool mayTakeUnderscore = afterPrefix;
  bool endsInUnderscore = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (hex ? isHexDigit(c) : isDecimalDigit(c)) {
      plain += c;
      ++digits;
      mayTakeUnderscore = true;
      endsInUnderscore = false;
    } else if (c == '_' && mayTakeUnderscore) {
      mayTakeUnderscore = false;
      endsInUnderscore = true;
    } else if (c == '_') {
      return std::nullopt;
    } else {
      break;
    }
  }
  if (endsInUnderscore) return std::nullopt;
  return digits;
}

// Whether `text` is a finite number in the syntax of parseFloat32; if so, `plain` receives it
// without its "_", in a form strtof reads whole.
bool scanFiniteFloat(std::string_view text, std::string& plain) {
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain += text[pos++];
  const bool hex = text.size() >= pos + 2 && text[pos] == '0' && asciiLower(text[pos + 1]) == 'x';
  if (hex) {
    plain += "0x";
    pos += 2;
  }
  const auto whole = readDigits(text, pos, hex, hex, plain);
  if (!whole) return false;
  size_t mantissaDigits = *whole;
  if (pos < text.size() && text[pos] == '.') {
    plain += text[pos++];
    const auto fraction = readDigits(text, pos, hex, false, plain);
    if (!fraction) return false;
    mantissaDigits += *fraction;
  }
  if (mantissaDigits == 0) return false;

  const char exponentMark = hex ? 'p' : 'e';
  if (pos < text.size() && asciiLower(text[pos]) == exponentMark) {
    plain += exponentMark;
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain += text[pos++];
    const auto exponent = readDigits(text, pos, false, false, plain);
    if (!exponent || *exponent == 0) return false;
  } else if (hex) {
    return false;  // a hexadecimal mantissa alone has no defined scale
  }
  return pos == text.size();
}

struct LocaleFree {
  void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

// glibc's strtof rounds correctly and reads hexadecimal floats. The C locale fixes "." as the
// decimal point whatever the process's locale says.
Result<float> convertPlainFloat(std::string_view text, const std::string& plain) {
  const LocaleHandle cLocale(newlocale(LC_NUMERIC_MASK, "C", locale_t{}));
  char* end = nullptr;
  errno = 0;
  // glibc hands out its built-in C locale without allocating, so newlocale cannot fail there;
  // elsewhere, the process never leaves the C locale, so plain strtof reads the same.
  const float value =
      cLocale ? strtof_l(plain.c_str(), &end, cLocale.get()) : strtof(plain.c_str(), &end);
  const bool outOfRange = errno == ERANGE && std::isinf(value);
  if (end != plain.c_str() + plain.size()) return syntaxError(kParseFloat, text);
  if (outOfRange) return rangeError(kParseFloat, text);
  return value;
}

}  // namespace

Result<bool> parseBool(std::string_view text) {
  for (const BoolSpelling& spelling : kBoolSpellings) {
    if (text == spelling.text) return spelling.value;
  }
  return syntaxError(kParseBool, text);
}

Result<int64_t> parseDecimalInteger(std::string_view text, int bits) {
  if (!isDecimalInteger(text)) return syntaxError(kParseInt, text);
  std::string_view digits = text;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  const uint64_t limit = uint64_t{1} << (bits - 1);  // the magnitude of the minimum
  constexpr uint64_t kMaxMagnitude = std::numeric_limits<uint64_t>::max();
  uint64_t magnitude = 0;
  for (const char c : digits) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (kMaxMagnitude - digit) / 10) return rangeError(kParseInt, text);
    magnitude = magnitude * 10 + digit;
    if (magnitude > limit) return rangeError(kParseInt, text);
  }
  if (!negative && magnitude == limit) return rangeError(kParseInt, text);
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

Result<int64_t> parseIntegerWithin(std::string_view text, int64_t min, int64_t max) {
  if (!isDecimalInteger(text)) return syntaxError(kParseInt, text);
  const Result<int64_t> value = parseDecimalInteger(text, 64);
  if (!value || *value < min || *value > max) {
    return fail(format(kOutOfBounds, {kParseInt, text, min, max}));
  }
  return *value;
}

Result<float> parseFloat32(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  const bool hasSign = !body.empty() && (body[0] == '+' || body[0] == '-');
  if (hasSign) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return negative ? -kInfinity : kInfinity;
  }
  if (!hasSign && equalsIgnoringCase(body, "nan")) return std::numeric_limits<float>::quiet_NaN();

  std::string plain;
  if (!scanFiniteFloat(text, plain)) return syntaxError(kParseFloat, text);
  return convertPlainFloat(text, plain);
}

std::vector<std::string> splitList(std::string_view text, std::string_view separator) {
  if (separator.empty()) return {std::string(text)};
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t at = text.find(separator); at != text.npos; at = text.find(separator, start)) {
    items.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  items.emplace_back(text.substr(start));
  return items;
}

}  // namespace oci
