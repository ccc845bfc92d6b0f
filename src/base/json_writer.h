// Compact JSON, written byte for byte as the launch request must be: no white space, members in
// the order the caller writes them, texts in ordinary JSON escaping with "<", ">" and "&"
// written as \u003c, \u003e and \u0026, U+2028 and U+2029 as \u2028 and \u2029, and each byte
// that is not valid UTF-8 as \ufffd. 32-bit floats are written as the shortest numeral that
// reads back as the same float: plain from 1e-6 up to (not including) 1e21, otherwise with an
// exponent without leading zeros (1e-7, 1e+21).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oci {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The member name of the next value, inside an object.
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool value);
  JsonWriter& integer(int64_t value);
  // A NaN or an infinity cannot be written: the writer then fails as a whole with
  // "json: unsupported value: NaN" (or "+Inf", "-Inf").
  JsonWriter& float32(float value);

  // The text, or the first unsupported value's error.
  Result<std::string> take();

 private:
  void separate();

  std::string out_;
  std::vector<bool> first_;  // per open object or array: no element written yet
  bool afterKey_ = false;
  std::optional<Error> error_;
};

// A text in the writer's escaping, with its quotes.
std::string jsonString(std::string_view text);

// The writer's form of a finite float.
std::string jsonFloat32(float value);

}  // namespace oci
