// The process environment behind an interface. The settings loader reads it and adds to it; the
// credential chain reads it. It lives as long as the process: what one attempt adds, later
// attempts see. Production: SystemEnvironment; tests: testing/support/fake_environment.h.
#pragma once

#include <memory>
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
// addMissing takes time linear in the sizes of the environment and the list: setenv looks
// through the whole environment for every name it sets, which made a .env of 40000 lines take
// seconds. It puts the new "NAME=value" entries in one block of its own and points `environ` at
// a new table of the entries present and the new ones; setenv and unsetenv work on that table as
// on their own. The object owns its blocks and its last table while it lives: a pointer getenv
// handed out stays good until its end, even when the variable was replaced since. At its end it
// takes its entries out of the environment and hands the table back to the C library, so that
// nothing the environment then holds is its own (and nothing is lost when the process ends).
// One lives in `main`; variables added by a .env are gone from the environment after it.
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
  bool owns(const char* entry) const;

  struct Block {
    std::unique_ptr<char[]> bytes;  // "NAME=value\0NAME=value\0..."
    size_t size = 0;
  };
  std::vector<Block> blocks_;       // one per addMissing that added anything
  std::unique_ptr<char*[]> table_;  // the last table made here; perhaps still `environ`
};

}  // namespace oci
