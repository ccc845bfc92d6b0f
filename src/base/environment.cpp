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
  std::vector<const std::pair<std::string, std::string>*> added;
  size_t bytes = 0;
  for (const auto& variable : variables) {
    const auto& [name, value] = variable;
    if (!isSettable(name, value) || !names.insert(name).second) continue;
    added.push_back(&variable);
    bytes += name.size() + value.size() + 2;
  }
  if (added.empty()) return;

  Block block{std::make_unique<char[]>(bytes), bytes};
  auto table = std::make_unique<char*[]>(present + added.size() + 1);
  std::copy(environ, environ + present, table.get());
  char* next = block.bytes.get();
  for (size_t i = 0; i < added.size(); ++i) {
    const auto& [name, value] = *added[i];
    table[present + i] = next;
    next = std::copy(name.begin(), name.end(), next);
    *next++ = '=';
    next = std::copy(value.begin(), value.end(), next);
    *next++ = '\0';
  }
  table[present + added.size()] = nullptr;
  blocks_.push_back(std::move(block));
  // The table made before is `environ` until now, or was copied by setenv when it added a name.
  environ = table.get();
  table_ = std::move(table);
}

bool SystemEnvironment::owns(const char* entry) const {
  for (const Block& block : blocks_) {
    if (entry >= block.bytes.get() && entry < block.bytes.get() + block.size) return true;
  }
  return false;
}

SystemEnvironment::~SystemEnvironment() {
  if (blocks_.empty()) return;
  char** kept = environ;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!owns(*entry)) *kept++ = *entry;
  }
  if (kept != nullptr) *kept = nullptr;
  if (environ != table_.get()) return;
  // setenv adding a name copies a table it did not make into one of its own, which it then
  // manages; the name goes again at once. A name the environment holds already would be
  // replaced in place instead, so it is one the program never uses.
  static constexpr const char* kHandover = "OCI_LAUNCHER_ENVIRONMENT_HANDOVER";
  if (getenv(kHandover) == nullptr && setenv(kHandover, "", 0) == 0) unsetenv(kHandover);
  if (environ == table_.get()) static_cast<void>(table_.release());  // still in use: kept
}

}  // namespace oci
