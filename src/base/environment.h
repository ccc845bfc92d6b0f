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
// addMissing sets one variable after another with setenv, which looks through the whole
// environment for each name: a .env of tens of thousands of lines takes seconds. A table of our
// own behind `environ` would be linear, but leaves entries that neither this program nor the C
// library can free cleanly at exit (valgrind reports them lost), so it waits for a better form.
class SystemEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  bool set(std::string_view name, std::string_view value) override;
  std::vector<std::pair<std::string, std::string>> snapshot() const override;
};

}  // namespace oci
