/*
 * Both encoders go through the text byte by byte with the same unreserved set and the same escape
 * writer, and differ in the blank and the dot. queryString sorts its own copy of the list and
 * form-encodes each half as it joins them.
 */
#include "http/query.h"

#include <algorithm>

namespace oci {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The high four bits pick the first digit and the low four the second, so 0xC3 gives "%C3".
void appendPercentEncoded(std::string& out, unsigned char byte) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0f];
}

}  // namespace

std::string formEncode(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      appendPercentEncoded(encoded, byte);
    }
  }
  return encoded;
}

std::string pathSegmentEncode(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte) && byte != '.') {
      encoded += c;
    } else {
      appendPercentEncoded(encoded, byte);
    }
  }
  return encoded;
}

std::string queryString(std::vector<QueryParameter> parameters) {
  // Raw names are compared, not encoded ones: "a b" comes before "a!", though "a+b" would sort
  // after "a%21".
  std::ranges::stable_sort(parameters, {}, &QueryParameter::name);
  std::string query;
  for (const auto& parameter : parameters) {
    if (!query.empty()) query += '&';
    query += formEncode(parameter.name);
    query += '=';
    query += formEncode(parameter.value);
  }
  return query;
}

}  // namespace oci
