// Reads the OCI SDK and CLI configuration file (~/.oci/config): "[PROFILE]" headers and
// "key=value" lines, blanks around both ignored, "#" and ";" comment lines, LF or CR LF line
// ends, a UTF-8 byte-order mark ignored. Key names are not case-sensitive (held in lower case);
// values are kept as written, with no inline comments. The file is checked whole, so a mistake
// anywhere is reported rather than half-read. Error texts give the line and never a value: a
// configuration file may hold a pass phrase.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

inline constexpr std::string_view kDefaultProfile = "DEFAULT";

struct OciProfile {
  std::map<std::string, std::string> values;  // key (lower case) → value

  // The value of `key`; nullopt when absent or empty.
  std::optional<std::string> get(std::string_view key) const;
};

// The profile called `name`. Errors:
//   "line N: expected "key=value" or "[PROFILE]""
//   "line N: "key" is set before any [PROFILE] header"
//   "line N: "key" is set twice in [PROFILE]"
//   "line N: [PROFILE] appears twice"
//   "no [PROFILE] profile"
Result<OciProfile> readOciProfile(std::string_view text, std::string_view name);

}  // namespace oci
