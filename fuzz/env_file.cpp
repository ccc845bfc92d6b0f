// The .env loader: the input is the file, read from a temporary folder and applied to a faked
// environment that already holds two variables, as loadConfig applies .env to the process's.
#include "settings/env_file.h"

#include <cstdint>
#include <set>
#include <string>

#include "support.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace {

// EMPTY is held with an empty value, so an input that assigns EMPTY tests a name that is set but
// blank.
const oci::testing::FakeEnvironment kBefore{{"OCI_REGION", "eu-frankfurt-1"}, {"EMPTY", ""}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  static const testing::TempDir folder;
  const std::string text(fuzz::asText(data, size));
  const std::string path = folder.write(".env", text);

  const auto assignments = parseEnvironmentFile(text);
  // A fresh copy for each input keeps one file's assignments from reaching the next, and leaves
  // kBefore intact to compare against.
  testing::FakeEnvironment environment = kBefore;
  const Status loaded = loadEnvironmentFile(path, environment);
  // This agreement is what lets the branch below read loaded.error() after testing only the direct
  // parse.
  fuzz::check(loaded.has_value() == assignments.has_value(), "loading fails as parsing does");
  if (!assignments) {
    fuzz::check(!assignments.error().message().empty(), "an error says why");
    fuzz::check(loaded.error().message() == assignments.error().message(), "the same error");
    fuzz::check(environment.variables == kBefore.variables, "a failed load sets nothing");
    return 0;
  }
  std::set<std::string> keys;
  for (const auto& [key, value] : *assignments) {
    fuzz::check(keys.insert(key).second, "each key is assigned once");
    const auto held = environment.get(key);
    // Tested before isSettable, because a held name keeps its value whatever the file assigns:
    // OCI_REGION=x still leaves eu-frankfurt-1.
    if (const auto before = kBefore.get(key)) {
      fuzz::check(held == before, "a variable already set is never overwritten");
    } else if (isSettable(key, value)) {
      fuzz::check(held == value, "a settable assignment is applied");
    } else {
      fuzz::check(!held.has_value(), "a refused assignment is skipped");
    }
  }
  // An upper bound, since held and refused names add nothing: assigning OCI_REGION and a settable
  // A allows 2 + 2 = 4 but leaves 3.
  fuzz::check(environment.variables.size() <= kBefore.variables.size() + keys.size(),
              "nothing but the assignments is set");
  return 0;
}
