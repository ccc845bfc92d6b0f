/*
 * Finds the current user's home folder: the user database entry for the real user id comes first,
 * then a non-empty HOME, then USERPROFILE.
 */
#include "base/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "base/file.h"

namespace oci {

Result<std::string> lookUpCurrentUserHome() {
  const uid_t uid = getuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 4096);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit, so the buffer doubles (4096, 8192, ...) until it has
    // reached 1 MiB; after that ERANGE is returned as an ordinary failure.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0)
      return fail("user: lookup userid " + std::to_string(uid) + ": " + systemReason(rc));
    if (found == nullptr) return fail("user: unknown userid " + std::to_string(uid));
    return std::string(found->pw_dir);
  }
}

std::string homeFolder(HomeDirectory& home, const Environment& environment) {
  if (const auto& fromDatabase = home.fromUserDatabase(); fromDatabase) return *fromDatabase;
  if (auto fromHome = environment.get("HOME"); fromHome && !fromHome->empty()) return *fromHome;
  return environment.get("USERPROFILE").value_or("");
}

}  // namespace oci
