#include "settings/parse_environment.h"

#include "base/format.h"
#include "settings/value_syntax.h"

namespace oci::detail {
namespace {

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

}  // namespace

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

}  // namespace oci::detail
