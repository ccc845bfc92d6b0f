// The number syntax of the -t option: an optional "+" or "-", then an integer whose base
// follows from its prefix ("0x"/"0X" 16, "0o"/"0O" 8, "0b"/"0B" 2, a bare leading "0" 8,
// otherwise 10). A single "_" may stand between two digits or between the prefix and the
// first digit. The value must fit a signed 64-bit integer.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace oci {

enum class LiteralError {
  kSyntax,  // not an integer in the syntax above
  kRange,   // an integer outside the signed 64-bit range
};

// Digits that overflow before a later invalid character make a range error, as the scan stops
// at the overflow.
std::expected<int64_t, LiteralError> parseIntegerLiteral(std::string_view text);

}  // namespace oci
