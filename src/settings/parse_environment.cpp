#include "settings/parse_environment.h"

#include <cassert>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/format.h"
#include "settings/value_syntax.h"

namespace oci {
namespace {

// What a field's text converts to. The alternatives are those of Field<Config>::Member.
using FieldValue = std::variant<std::string, bool, int64_t, float, std::vector<std::string>>;

constexpr std::string_view kFieldFailure = "parse error on field \"%s\" of type \"%s\": %v";
constexpr std::string_view kFailuresPrefix = "env:";

// Only the types that can fail to convert appear in messages.
std::string_view typeName(FieldType type) {
  switch (type) {
    case FieldType::kText:
      return "string";
    case FieldType::kBool:
      return "bool";
    case FieldType::kInt:
      return "int";
    case FieldType::kInt64:
      return "int64";
    case FieldType::kFloat32:
      return "float32";
    case FieldType::kList:
      return "list";
  }
  return "unknown";
}

template <class T>
Result<FieldValue> widen(Result<T> converted) {
  if (!converted) return std::unexpected(std::move(converted.error()));
  return FieldValue(std::move(*converted));
}

Result<FieldValue> convertText(FieldType type, std::string_view text, std::string_view separator,
                               std::optional<IntegerBounds> bounds) {
  switch (type) {
    case FieldType::kText:
      return FieldValue(std::string(text));
    case FieldType::kBool:
      return widen(parseBool(text));
    case FieldType::kInt:
      if (bounds) return widen(parseIntegerWithin(text, bounds->min, bounds->max));
      return widen(parseDecimalInteger(text, 32));
    case FieldType::kInt64:
      return widen(parseDecimalInteger(text, 64));
    case FieldType::kFloat32:
      return widen(parseFloat32(text));
    case FieldType::kList:
      return FieldValue(splitList(text, separator));
  }
  return FieldValue(std::string(text));
}

// Looking up, converting, collecting errors.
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

FieldConverter::FieldConverter(const Environment& environment) {
  // emplace keeps an existing entry, so the first of two same-named entries counts.
  for (auto& [name, value] : environment.snapshot()) values_.emplace(name, std::move(value));
}

std::optional<FieldValue> FieldConverter::convert(std::string_view name, FieldType type,
                                                  std::string_view key,
                                                  std::optional<std::string_view> fallback,
                                                  std::string_view separator,
                                                  std::optional<IntegerBounds> bounds) {
  std::optional<std::string_view> text;
  if (const auto it = values_.find(key); it != values_.end() && !it->second.empty()) {
    text = it->second;
  } else {
    text = fallback;
  }
  if (!text) return std::nullopt;

  Result<FieldValue> value = convertText(type, *text, separator, bounds);
  if (!value) {
    failures_.push_back(format(kFieldFailure, {name, typeName(type), value.error()}));
    return std::nullopt;
  }
  return std::move(*value);
}

Status FieldConverter::status() const {
  if (failures_.empty()) return {};
  std::string message(kFailuresPrefix);
  for (size_t i = 0; i < failures_.size(); ++i) {
    message += i == 0 ? " " : "; ";
    message += failures_[i];
  }
  return fail(std::move(message));
}

}  // namespace

Status parseEnvironment(Config& record, std::span<const Field<Config>> fields,
                        const Environment& environment) {
  FieldConverter converter(environment);
  for (const Field<Config>& field : fields) {
    std::optional<FieldValue> value = converter.convert(
        field.name, field.type, field.key, field.fallback, field.separator, field.bounds);
    if (!value) continue;
    std::visit([&](auto member) { store(record.*member, *value); }, field.member);
  }
  return converter.status();
}

}  // namespace oci
