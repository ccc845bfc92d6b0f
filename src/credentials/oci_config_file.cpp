/*
 * Parses a configuration text in one pass, then looks up a single profile in the result. The loop
 * cuts off one line at a time, opens a profile at a header and files each assignment under the
 * profile opened last. The first mistake ends the parse, so a profile comes only from a text read
 * to its end.
 */
#include "credentials/oci_config_file.h"

#include <cctype>
#include <set>

#include "base/ascii.h"
#include "base/format.h"

namespace oci {
namespace {

constexpr std::string_view kNotAssignment = "line %d: expected \"key=value\" or \"[PROFILE]\"";
constexpr std::string_view kOutsideProfile = "line %d: %q is set before any [PROFILE] header";
constexpr std::string_view kKeyTwice = "line %d: %q is set twice in [%s]";
constexpr std::string_view kProfileTwice = "line %d: [%s] appears twice";
constexpr std::string_view kNoProfile = "no [%s] profile";
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> OciProfile::get(std::string_view key) const {
  const auto it = values.find(std::string(key));
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

Result<OciProfile> readOciProfile(std::string_view text, std::string_view name) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::map<std::string, OciProfile, std::less<>> profiles;
  OciProfile* current = nullptr;
  std::string currentName;
  int64_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // A last line without a line feed takes all the remaining text, which ends the loop.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // "[]" is too short for a header and, having no "=", is refused below as no assignment.
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      currentName = std::string(trim(line.substr(1, line.size() - 2)));
      const auto [it, fresh] = profiles.try_emplace(currentName);
      if (!fresh) return fail(format(kProfileTwice, {lineNumber, currentName}));
      // The pointer stays valid while further profiles are added, since inserting into a std::map
      // does not move its elements.
      current = &it->second;
      continue;
    }
    // Splits at the first "=", so "pass_phrase=a=b" gives the value "a=b". A missing "=" and a
    // missing key both leave the key empty and share one error.
    const size_t eq = line.find('=');
    const std::string key = eq == line.npos ? std::string() : asciiLower(trim(line.substr(0, eq)));
    if (key.empty()) return fail(format(kNotAssignment, {lineNumber}));
    if (current == nullptr) return fail(format(kOutsideProfile, {lineNumber, key}));
    const auto [it, fresh] = current->values.try_emplace(key, trim(line.substr(eq + 1)));
    if (!fresh) return fail(format(kKeyTwice, {lineNumber, key, currentName}));
  }
  const auto found = profiles.find(name);
  if (found == profiles.end()) return fail(format(kNoProfile, {name}));
  return found->second;
}

}  // namespace oci
