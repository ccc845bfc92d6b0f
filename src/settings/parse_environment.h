// Filling a record from environment variables by its field table (config/field.h). The filler
// knows nothing of the particular record: the table says which variable feeds which member, how
// its text converts (config/value_syntax.h) and what stands in for a missing value.
#pragma once

#include <cassert>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/environment.h"
#include "base/error.h"
#include "settings/field.h"

namespace oci {

// REQUIRES: every field's member has the type its FieldType converts to: std::string for kText,
// bool for kBool, int64_t for kInt and kInt64, float for kFloat32, std::vector<std::string> for
// kList; kList fields have a separator.
//
// Reads one snapshot of `environment`. Where the snapshot holds a name twice, the first entry
// counts, as it does for getenv. Then, for each field in table order:
//   - a variable that is absent or empty is replaced by the field's fallback; without one, the
//     member is left as it is;
//   - the text converts by the field's type: kText as it stands (not trimmed), kBool by
//     parseBool, kInt by parseDecimalInteger in 32 bits (by parseIntegerWithin when the field
//     has bounds), kInt64 in 64 bits, kFloat32 by parseFloat32, kList by splitList at the
//     field's separator;
//   - a text that does not convert leaves the member as it is, and the next field is tried.
//
// Returns no error when every field converted. Otherwise one Error naming every failed field in
// table order, "env:" and then, separated by ";", a blank and each field's message:
//
//   env: parse error on field "OCPUS" of type "float32": ParseFloat: parsing "four": invalid
//   syntax; parse error on field "MaxInstances" of type "int": ParseInt: parsing "x": invalid
//   syntax
//
// with the type names "bool", "int" (kInt), "int64" and "float32". Texts and lists never fail.
// The record is meant to start at its zero value; on error callers discard it whole.
template <class Record>
Status parseEnvironment(Record& record, std::span<const Field<std::type_identity_t<Record>>> fields,
                        const Environment& environment);

// Implementation. Everything that does not depend on the record is compiled once, in
// parse_environment.cpp.
namespace detail {

// What a field's text converts to. The alternatives are those of Field<Record>::Member.
using FieldValue = std::variant<std::string, bool, int64_t, float, std::vector<std::string>>;

// The record-independent half of parseEnvironment: looking up, converting, collecting errors.
class FieldConverter {
 public:
  explicit FieldConverter(const Environment& environment);

  // The value of the field described by the arguments, or nullopt when the member is to stay as
  // it is: no text and no fallback, or a failed conversion, whose message is then kept.
  std::optional<FieldValue> convert(std::string_view name, FieldType type, std::string_view key,
                                    std::optional<std::string_view> fallback,
                                    std::string_view separator,
                                    std::optional<IntegerBounds> bounds);

  // No error, or the combined error of every failed conversion so far.
  Status status() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> failures_;
};

template <class T>
void store(T& member, FieldValue& value) {
  T* converted = std::get_if<T>(&value);
  assert(converted != nullptr && "the field's type does not match its member");
  if (converted != nullptr) member = std::move(*converted);
}

}  // namespace detail

template <class Record>
Status parseEnvironment(Record& record, std::span<const Field<std::type_identity_t<Record>>> fields,
                        const Environment& environment) {
  detail::FieldConverter converter(environment);
  for (const Field<Record>& field : fields) {
    std::optional<detail::FieldValue> value = converter.convert(
        field.name, field.type, field.key, field.fallback, field.separator, field.bounds);
    if (!value) continue;
    std::visit([&](auto member) { detail::store(record.*member, *value); }, field.member);
  }
  return converter.status();
}

}  // namespace oci
