#include "cloud/environment_switch.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace oci {
namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  return std::ranges::equal(text, lowerWord, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

std::optional<bool> environmentSwitch(const Environment& environment, std::string_view name) {
  const std::optional<std::string> value = environment.get(name);
  if (!value) return std::nullopt;
  if (equalsIgnoringCase(*value, "true")) return true;
  if (equalsIgnoringCase(*value, "false")) return false;
  return std::nullopt;
}

}  // namespace oci
