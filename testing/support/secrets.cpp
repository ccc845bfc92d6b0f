/*
 * Collects secret values under labels and searches a text for them. Keys and signatures are broken
 * down into single strings that pass through add(), which refuses short values and drops repeats.
 * absentFrom() then looks for each stored string as an exact substring, so it covers only what was
 * added before the call.
 */
#include "support/secrets.h"

#include <algorithm>
#include <stdexcept>

#include "base/ascii.h"

namespace oci::testing {
namespace {

// A value this short could occur by chance in any log; every real secret is longer.
constexpr size_t kShortestSecret = 6;

// The value of `name="…"` inside an Authorization header, or "".
std::string quotedItem(std::string_view header, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const size_t start = header.find(key);
  if (start == std::string_view::npos) return "";
  const size_t from = start + key.size();
  const size_t end = header.find('"', from);
  return end == std::string_view::npos ? "" : std::string(header.substr(from, end - from));
}

}  // namespace

void Secrets::add(std::string label, std::string value) {
  if (value.size() < kShortestSecret) {
    throw std::invalid_argument("secret " + label + " is too short to be searched for");
  }
  // Compares values only: a token sent with several requests is stored once, under its first
  // label.
  const bool known =
      std::ranges::any_of(secrets_, [&](const Secret& secret) { return secret.value == value; });
  if (!known) secrets_.push_back({std::move(label), std::move(value)});
}

void Secrets::addPrivateKey(std::string label, std::string_view pem) {
  size_t start = 0;
  int number = 0;
  while (start < pem.size()) {
    size_t end = pem.find('\n', start);
    if (end == std::string_view::npos) end = pem.size();
    const std::string_view line = pem.substr(start, end - start);
    start = end + 1;
    // Counts armour and header lines too, so the label gives the line's place in the PEM text,
    // from 1.
    ++number;
    // Armour and headers (Proc-Type, DEK-Info) say nothing secret.
    if (line.starts_with("-----") || line.find(':') != std::string_view::npos) continue;
    // The last Base64 line can be a few characters long, and add() would throw on it.
    if (line.size() >= kShortestSecret) {
      add(label + " line " + std::to_string(number), std::string(line));
    }
  }
}

void Secrets::addSignatures(const nlohmann::json& requests) {
  for (const auto& request : requests) {
    for (const auto& header : request["headers"]) {
      if (!equalsIgnoringCase(header[0].get<std::string>(), "authorization")) continue;
      const std::string value = header[1];
      const std::string signature = quotedItem(value, "signature");
      if (!signature.empty()) add("signature of request " + request["id"].dump(), signature);
      const std::string keyId = quotedItem(value, "keyId");
      // Cuts the three characters of the prefix, so the token is also found where it stands
      // without them.
      if (keyId.starts_with("ST$")) {
        add("security token of request " + request["id"].dump(), keyId.substr(3));
      }
    }
  }
}

::testing::AssertionResult Secrets::absentFrom(std::string_view text) const {
  std::string found;
  for (const Secret& secret : secrets_) {
    // Reports the label alone, since printing the value would put the secret into the test's own
    // output.
    if (text.find(secret.value) != std::string_view::npos) found += "\n  " + secret.label;
  }
  if (found.empty()) {
    return ::testing::AssertionSuccess() << secrets_.size() << " secrets searched for, none found";
  }
  return ::testing::AssertionFailure() << "secrets in the binary's output:" << found;
}

}  // namespace oci::testing
