#include "base/logger.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "base/utf8.h"

namespace oci {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

void appendEscape(std::string& out, std::string_view prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xf];
}

// Characters that rearrange or break what a terminal shows: the line and paragraph separators,
// and the bidirectional embeddings, overrides and isolates, which can make a line read
// differently from the bytes it holds.
bool isLayoutControl(char32_t c) {
  return c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Rune rune = utf8::decode(text);
    const auto first = static_cast<unsigned char>(text.front());
    if (rune.valid && (rune.value < 0x20 || rune.value == 0x7f) && rune.value != '\n' &&
        rune.value != '\t') {
      appendEscape(out, "\\x", static_cast<unsigned>(rune.value), 2);
    } else if (rune.valid &&
               ((rune.value >= 0x80 && rune.value <= 0x9f) || isLayoutControl(rune.value))) {
      appendEscape(out, "\\u", static_cast<unsigned>(rune.value), 4);
    } else if (!rune.valid && first >= 0x80 && first <= 0x9f) {
      appendEscape(out, "\\x", first, 2);  // a lone C1 byte, as an 8-bit terminal reads it
    } else {
      out.append(text.substr(0, rune.width));
    }
    text.remove_prefix(rune.width);
  }
  return out;
}

std::string localTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[80];  // room for any int, so the compiler can see nothing is cut
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stamp;
}

void Logger::write(std::string_view message) {
  std::string line = localTimestamp(clock_.wallNow());
  line += ' ';
  line += escapeControls(message);
  if (line.back() != '\n') line += '\n';
  sink_.write(line);
}

}  // namespace oci
