// A field table: how a record is filled from environment variables, one entry per field, in
// the order in which fields are filled and their conversion errors reported. The filler that
// reads the table knows nothing of the particular record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oci {

enum class FieldType {
  kText,     // the value as it stands
  kBool,     // one of twelve spellings of true and false
  kInt,      // a decimal integer within the signed 32-bit range, held in 64 bits
  kInt64,    // a decimal integer within the signed 64-bit range
  kFloat32,  // a floating-point number rounded to 32 bits
  kList,     // texts split at a separator
};

// The values a kInt field accepts, both ends included; REQUIRES: within the signed 32-bit range,
// min <= max.
struct IntegerBounds {
  int64_t min;
  int64_t max;
};

template <class Record>
struct Field {
  using Member = std::variant<std::string Record::*, bool Record::*, int64_t Record::*,
                              float Record::*, std::vector<std::string> Record::*>;

  std::string_view name;  // as the record names it; error messages show it
  FieldType type;
  std::string_view key;                      // the environment variable
  std::optional<std::string_view> fallback;  // stands in for an absent or empty value
  std::string_view separator;                // kList only
  Member member;
  // kInt only: narrower than the 32-bit range, and a range error names it.
  std::optional<IntegerBounds> bounds = std::nullopt;
};

}  // namespace oci
