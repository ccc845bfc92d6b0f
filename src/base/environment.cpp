#include "base/environment.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <unordered_set>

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

SystemEnvironment::~SystemEnvironment() {
  std::unordered_set<const char*> held;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) held.insert(*entry);
  for (char* entry : entries_) {
    if (!held.contains(entry)) free(entry);
  }
  if (table_ != environ) free(table_);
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

void SystemEnvironment::addMissing(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::unordered_set<std::string_view> names;
  size_t present = 0;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry, ++present) {
    const std::string_view text(*entry);
    names.insert(text.substr(0, text.find('=')));
  }
  std::vector<char*> added;
  for (const auto& [name, value] : variables) {
    if (!isSettable(name, value) || !names.insert(name).second) continue;
    // malloc, as the environment's own entries: the process may keep it past this object.
    char* entry = static_cast<char*>(malloc(name.size() + value.size() + 2));
    if (entry == nullptr) break;
    memcpy(entry, name.data(), name.size());
    entry[name.size()] = '=';
    memcpy(entry + name.size() + 1, value.data(), value.size());
    entry[name.size() + 1 + value.size()] = '\0';
    entries_.push_back(entry);
    added.push_back(entry);
  }
  if (added.empty()) return;

  auto** table = static_cast<char**>(malloc((present + added.size() + 1) * sizeof(char*)));
  if (table == nullptr) return;
  if (present > 0) memcpy(table, environ, present * sizeof(char*));
  memcpy(table + present, added.data(), added.size() * sizeof(char*));
  table[present + added.size()] = nullptr;
  environ = table;
  free(table_);
  table_ = table;
}

}  // namespace oci
