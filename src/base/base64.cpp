/*
 * Converts between bytes and Base64 text, six bits per digit. Encoding takes three bytes at a time
 * and pads the remainder. Both decoders check length and padding by their own rules, strip the "="
 * characters, and share decodeDigits, which differs between them only in the lookup table it is
 * given.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace oci {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr uint8_t kNotBase64 = 0xff;

using DigitValues = std::array<uint8_t, 256>;

constexpr DigitValues valuesOf(std::string_view alphabet) {
  DigitValues values{};
  // Zero is the value of the digit "A", so unused entries need a marker outside 0 to 63.
  values.fill(kNotBase64);
  for (size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  }
  return values;
}
constexpr DigitValues kStandardValues = valuesOf(kStandard);
constexpr DigitValues kUrlSafeValues = valuesOf(kUrlSafe);

// Digits without padding. A final group of one digit cannot come from any bytes.
std::optional<std::string> decodeDigits(std::string_view digits, const DigitValues& values) {
  if (digits.size() % 4 == 1) return std::nullopt;
  std::string bytes;
  // The 2 extra bytes cover a final group of two or three digits, which yields one or two bytes.
  bytes.reserve(digits.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int bitCount = 0;
  for (const char c : digits) {
    const uint8_t value = values[static_cast<uint8_t>(c)];
    if (value == kNotBase64) return std::nullopt;
    // Old bits may shift out of the top harmlessly: at most 12 are pending. Over four digits
    // bitCount goes 6, 12 to 4, 10 to 2, 8 to 0, giving three bytes.
    bits = (bits << 6) | value;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes += static_cast<char>((bits >> bitCount) & 0xff);
    }
  }
  return bytes;
}

// Counts at most two. In "Z===" the third "=" stays among the digits and is refused there as
// outside the alphabet.
size_t paddingOf(std::string_view text) {
  if (text.ends_with("==")) return 2;
  return text.ends_with('=') ? 1 : 0;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts to uint8_t, a byte from 0x80 up could be sign-extended where char is
    // signed and overwrite its neighbours' bits.
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) encoded += kStandard[(group >> shift) & 0x3f];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    // One byte left gives two digits and "==": "f" is 0x66, the group is 0x660000, its top digits
    // are 25 and 32, and the result is "Zg==".
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (rest == 2) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    encoded += kStandard[(group >> 18) & 0x3f];
    encoded += kStandard[(group >> 12) & 0x3f];
    encoded += rest == 2 ? kStandard[(group >> 6) & 0x3f] : '=';
    encoded += '=';
  }
  return encoded;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  return decodeDigits(text.substr(0, text.size() - paddingOf(text)), kStandardValues);
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  const size_t padding = paddingOf(text);
  // Padding is optional, but when present it has to complete a group of four: "-_8=" passes and
  // "Zg=" does not.
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  return decodeDigits(text.substr(0, text.size() - padding), kUrlSafeValues);
}

}  // namespace oci
