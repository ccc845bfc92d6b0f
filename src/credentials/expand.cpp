#include "credentials/expand.h"

#include "base/path.h"

namespace oci {

Result<std::string> expand(std::string_view path, HomeDirectory& home) {
  if (path.empty() || path[0] != '~') return std::string(path);
  const Result<std::string>& folder = home.fromUserDatabase();
  if (!folder) return fail(folder.error());
  return cleanPath(*folder + "/" + std::string(path.substr(1)));
}

}  // namespace oci
