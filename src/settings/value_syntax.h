// The text forms of the settings' values, as the record filler (parse_environment.h) converts
// them. Every conversion takes the whole text: blanks anywhere, or anything after the value, make
// a syntax error. A failure's message names the conversion, repeats the rejected text as %q
// prints it, and says why:
//
//   ParseBool: parsing "yes": invalid syntax
//   ParseInt: parsing "3000000000": value out of range
//   ParseInt: parsing "721": value out of range 0 to 720
//   ParseFloat: parsing "1e39": value out of range
//
// The syntax is checked before the range, so a text that would also overflow is a syntax error
// if anything in it is malformed ("99999999999999999999x" is invalid syntax).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oci {

// "1", "t", "T", "true", "TRUE", "True" are true; "0", "f", "F", "false", "FALSE", "False" are
// false. Nothing else is accepted, not even other letter cases ("tRUE").
Result<bool> parseBool(std::string_view text);

// REQUIRES: 1 <= bits <= 64 (the settings use 32 and 64).
// An optional "+" or "-", then one or more ASCII decimal digits; leading zeros are fine, but no
// "_", base prefix or blank. A number outside the signed range of `bits` bits is a range error.
Result<int64_t> parseDecimalInteger(std::string_view text, int bits);

// REQUIRES: min <= max.
// The syntax of parseDecimalInteger; a number outside [min, max], however far, is a range error
// that names the range: ParseInt: parsing "721": value out of range 0 to 720.
Result<int64_t> parseIntegerWithin(std::string_view text, int64_t min, int64_t max);

// An optional "+" or "-", then one of:
//   - a decimal number: digits with an optional "." and fraction (".5" and "5." are fine, "." is
//     not), then an optional exponent "e" or "E", optional sign, digits;
//   - a hexadecimal number: "0x" or "0X", hexadecimal digits with an optional "." and fraction,
//     then a required binary exponent "p" or "P", optional sign, decimal digits ("0x1.8p3" is
//     12);
//   - "inf" or "infinity" in any letter case, giving an infinity of that sign.
// Or, without a sign, "nan" in any letter case. A single "_" may stand between two digits, or
// between "0x" and the first digit ("1_000.5", "0x_1p0").
//
// The result is the 32-bit float nearest to the exact value of the text, ties to even, rounded
// once (never through a double, which would round twice). A finite text that rounds beyond the
// largest float is a range error; one that rounds to a subnormal or to zero is not an error.
Result<float> parseFloat32(std::string_view text);

// REQUIRES: !separator.empty().
// `text` cut at every occurrence of `separator`; the pieces are kept as they are, empty ones
// too: "a,,b" gives three items, "a," ends with an empty item, and "" gives one empty item.
std::vector<std::string> splitList(std::string_view text, std::string_view separator);

}  // namespace oci
