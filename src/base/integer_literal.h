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

// The whole text is judged against the syntax first: text outside it is kSyntax even when its
// digits would overflow before the offending character ("99999999999999999999x"), and kRange
// is only for a well-formed integer.
std::expected<int64_t, LiteralError> parseIntegerLiteral(std::string_view text);

}  // namespace oci
