/*
 * Builds JSON text by appending to one string as the caller walks its data. Each value or key
 * first passes through separate(), which decides on a comma from a stack holding one flag per open
 * container and from whether a key was just written. Strings go through appendEscaped and floats
 * through jsonFloat32, both shared with the free functions. An unsupported float is remembered
 * rather than reported at once, and take() finally gives either the text or that error.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"

namespace oci {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscaped(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    // Bytes from 0x80 up are decoded as UTF-8 and the text moves on by the decoded width, so a
    // multi-byte character is copied whole.
    if (byte >= 0x80) {
      const utf8::Rune r = utf8::decode(text);
      if (!r.valid) {
        out += "\\ufffd";
      } else if (r.value == 0x2028 || r.value == 0x2029) {
        out += r.value == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(text.substr(0, r.width));
      }
      text.remove_prefix(r.width);
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&') {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
}

// `digits` (no point) times 10^(exponent - digits.size() + 1), in plain notation.
std::string plain(std::string_view digits, int exponent) {
  // With digits "125", exponent -3 gives pointAfter -2 and "0.00125", exponent 1 gives "12.5", and
  // exponent 4 gives "12500".
  const int pointAfter = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (pointAfter <= 0) {
    return "0." + std::string(static_cast<size_t>(-pointAfter), '0') + std::string(digits);
  }
  if (pointAfter >= count) {
    return std::string(digits) + std::string(static_cast<size_t>(pointAfter - count), '0');
  }
  return std::string(digits.substr(0, static_cast<size_t>(pointAfter))) + "." +
         std::string(digits.substr(static_cast<size_t>(pointAfter)));
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

std::string jsonFloat32(float value) {
  // Zero is handled apart because its magnitude is below 1e-6 and would otherwise take the
  // exponent form; signbit tells -0 from 0, which compare equal.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The shortest digits that read back as `value`, from the scientific form "d.ddde±XX".
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  // Reading the exponent as a number drops its zero padding, so "e-07" is written back as "e-7".
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const float magnitude = std::fabs(value);
  if (magnitude >= 1e-6f && magnitude < 1e21f) return sign + plain(digits, exponent);
  std::string mantissa = digits.substr(0, 1);
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

// A value right after its key takes no comma, as key() has already placed the one before the
// member. At the top level the stack is empty and nothing is added.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // Needs a matching beginObject(): popping an empty stack is undefined behaviour.
  out_ += '}';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  appendEscaped(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  appendEscaped(out_, text);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
  separate();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::float32(float value) {
  separate();
  if (!std::isfinite(value)) {
    // The first unsupported value's error is kept; "null" holds the place so that later calls can
    // go on as usual.
    if (!error_) {
      const char* name = std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf";
      error_ = Error(std::string("json: unsupported value: ") + name);
    }
    out_ += "null";
    return *this;
  }
  out_ += jsonFloat32(value);
  return *this;
}

Result<std::string> JsonWriter::take() {
  if (error_) return fail(*error_);
  // Moves the text out, so this is the last call on a writer.
  return std::move(out_);
}

}  // namespace oci
