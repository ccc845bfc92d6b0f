// The current user's home folder from the system's user database (by the real user id; HOME
// plays no part). The lookup is made once in the life of the process, on first use, and its
// outcome — folder or failure — is kept for every later attempt.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/environment.h"
#include "base/error.h"

namespace oci {

// Asks the user database now. Errors: "user: unknown userid <uid>", or the system's reason.
Result<std::string> lookUpCurrentUserHome();

class HomeDirectory {
 public:
  using Lookup = std::function<Result<std::string>()>;

  explicit HomeDirectory(Lookup lookup = lookUpCurrentUserHome) : lookup_(std::move(lookup)) {}

  const Result<std::string>& fromUserDatabase() {
    if (!cached_) cached_.emplace(lookup_());
    return *cached_;
  }

 private:
  Lookup lookup_;
  std::optional<Result<std::string>> cached_;
};

// Where the user's OCI files live: the user database's home folder, else HOME, else USERPROFILE
// (the empty text when none is known).
std::string homeFolder(HomeDirectory& home, const Environment& environment);

}  // namespace oci
