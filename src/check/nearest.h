// Suggesting the name a user probably meant: a mistyped availability domain or region.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oci {

// The number of single-character insertions, deletions and substitutions that turn `a` into
// `b`, letters compared without regard to ASCII case.
size_t editDistance(std::string_view a, std::string_view b);

// The name of `names` nearest to `wanted` by editDistance (the first of equals); nullopt when
// `names` is empty.
std::optional<std::string> nearestName(std::string_view wanted,
                                       const std::vector<std::string>& names);

// The question the check's advice ends with: "did you mean NAME?" for the nearest of `names`,
// with " (letter case matters)" when it differs from `wanted` only in letter case (OCI compares
// shapes, domains and regions exactly); nullopt when `names` is empty.
std::optional<std::string> didYouMean(std::string_view wanted,
                                      const std::vector<std::string>& names);

}  // namespace oci
