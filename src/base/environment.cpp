#include "base/environment.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace oci {

bool isSettable(std::string_view name, std::string_view value) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == name.npos &&
         value.find('\0') == value.npos;
}

void Environment::addMissing(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const auto& [name, value] : variables) {
    if (!get(name).has_value()) set(name, value);  // refused: skipped
  }
}

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  if (name.find('\0') != name.npos) return std::nullopt;
  const char* value = getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SystemEnvironment::set(std::string_view name, std::string_view value) {
  if (!isSettable(name, value)) return false;
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

std::vector<std::pair<std::string, std::string>> SystemEnvironment::snapshot() const {
  std::vector<std::pair<std::string, std::string>> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t eq = text.find('=');
    if (eq == text.npos) {
      entries.emplace_back(std::string(text), std::string());
    } else {
      entries.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
  }
  return entries;
}

}  // namespace oci
