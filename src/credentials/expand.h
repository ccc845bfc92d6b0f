// A leading "~" in a key path stands for the current user's home folder.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/home_directory.h"

namespace oci {

// A path that is empty or does not start with "~" comes back unchanged (not cleaned; a relative
// path stays relative to the working folder). Otherwise the home folder from the user database
// (`home`), "/", and the rest after the "~", cleaned lexically: "~/keys/api.pem" and
// "~keys/api.pem" both name keys/api.pem below the home folder — "~name" never means another
// user's home. Error: the user lookup's error, with an empty path.
Result<std::string> expand(std::string_view path, HomeDirectory& home);

}  // namespace oci
