#include "check/nearest.h"

#include <algorithm>

#include "base/ascii.h"

namespace oci {

size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the classic table at a time: row[j] is the distance from a's prefix to b[0, j).
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t substitution = diagonal + (asciiLower(a[i - 1]) == asciiLower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::optional<std::string> nearestName(std::string_view wanted,
                                       const std::vector<std::string>& names) {
  std::optional<std::string> best;
  size_t bestDistance = 0;
  for (const std::string& name : names) {
    const size_t distance = editDistance(wanted, name);
    if (!best || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<std::string> didYouMean(std::string_view wanted,
                                      const std::vector<std::string>& names) {
  const auto nearest = nearestName(wanted, names);
  if (!nearest) return std::nullopt;
  const bool caseOnly = *nearest != wanted && editDistance(wanted, *nearest) == 0;
  return "did you mean " + *nearest + "?" + (caseOnly ? " (letter case matters)" : "");
}

}  // namespace oci
