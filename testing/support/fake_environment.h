// An in-memory process environment with the same refusals as the real one.
#pragma once

#include <map>

#include "base/environment.h"

namespace oci::testing {

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> initial)
      : variables(initial) {}

  std::optional<std::string> get(std::string_view name) const override {
    const auto it = variables.find(std::string(name));
    // An unset name gives nullopt, while a variable set to empty text gives an empty string.
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  bool set(std::string_view name, std::string_view value) override {
    // A refused pair leaves the map as it was; the constructor and direct writes to `variables`
    // skip this check.
    if (!isSettable(name, value)) return false;
    variables[std::string(name)] = std::string(value);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> snapshot() const override {
    // Copies the pairs in name order, so a later set() does not change the result.
    return {variables.begin(), variables.end()};
  }

  std::map<std::string, std::string> variables;
};

}  // namespace oci::testing
