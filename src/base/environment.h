// The process environment behind an interface. The settings loader reads it and adds to it; the
// credential chain reads it. It lives as long as the process: what one attempt adds, later
// attempts see. Production: SystemEnvironment; tests: testing/support/fake_environment.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oci {

class Environment {
 public:
  virtual ~Environment() = default;

  // The variable's value; nullopt when it is absent. A variable set to "" is present.
  virtual std::optional<std::string> get(std::string_view name) const = 0;

  // Sets the variable, replacing any value. Returns false, changing nothing, when the system
  // refuses: an empty name, or a name holding "=" or NUL, or a value holding NUL.
  virtual bool set(std::string_view name, std::string_view value) = 0;

  // Every variable as (name, value), each entry split at its first "=".
  virtual std::vector<std::pair<std::string, std::string>> snapshot() const = 0;

  // Sets each variable of `variables` whose name the environment does not hold yet, in order
  // (so of a name listed twice, the first value counts); one the system refuses is skipped.
  // This version asks get() and set() for each.
  virtual void addMissing(const std::vector<std::pair<std::string, std::string>>& variables);
};

// Whether the system accepts this variable (see Environment::set).
bool isSettable(std::string_view name, std::string_view value);

// The process environment (`environ`), as getenv and every library read it.
//
// addMissing takes time linear in the sizes of the environment and the list. setenv looks
// through the whole environment for every name it sets, which made a .env of 40000 lines take
// seconds. Instead, addMissing makes one table of the entries present and the new
// "NAME=value" entries and points `environ` at it; a later setenv or unsetenv works on that
// table as on its own. The previous table made here is freed then, as setenv frees the tables
// it replaces. While this object lives it keeps every entry it made, since a pointer getenv
// handed out may outlive an entry's removal, as setenv keeps its own. When it ends, it frees the
// entries and the table the environment no longer holds; the others stay for the life of the
// process.
class SystemEnvironment final : public Environment {
 public:
  SystemEnvironment() = default;
  ~SystemEnvironment() override;
  SystemEnvironment(const SystemEnvironment&) = delete;
  SystemEnvironment& operator=(const SystemEnvironment&) = delete;

  std::optional<std::string> get(std::string_view name) const override;
  bool set(std::string_view name, std::string_view value) override;
  std::vector<std::pair<std::string, std::string>> snapshot() const override;
  void addMissing(const std::vector<std::pair<std::string, std::string>>& variables) override;

 private:
  std::vector<char*> entries_;  // "NAME=value" entries made by addMissing
  char** table_ = nullptr;      // the last table addMissing made, perhaps still `environ`
};

}  // namespace oci
