#include "keys/ssh_public_key.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/base64.h"

namespace oci {
namespace {

using Kind = SshKeyJudgement::Kind;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The next blank-separated word of `text`, removed from it.
std::string_view takeWord(std::string_view& text) {
  text = trimmed(text);
  size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "b3BlbnNzaC1rZXktdjE" is "openssh-key-v1" in Base64: the body of an OpenSSH private key
// file pasted without its armour.
bool looksPrivate(std::string_view value) {
  return (contains(value, "-----BEGIN") && contains(value, "PRIVATE KEY")) ||
         contains(value, "PuTTY-User-Key-File") || contains(value, "b3BlbnNzaC1rZXktdjE");
}

bool looksLikeOtherPublicForm(std::string_view value) {
  return contains(value, "-----BEGIN PUBLIC KEY-----") ||
         contains(value, "-----BEGIN RSA PUBLIC KEY-----") ||
         contains(value, "---- BEGIN SSH2 PUBLIC KEY ----");
}

bool looksLikePath(std::string_view value) {
  if (value.empty() || contains(value, " ") || contains(value, "\t")) return false;
  return value.front() == '/' || value.front() == '~' || value.starts_with("./") ||
         value.starts_with("../") || value.ends_with(".pub");
}

// The first string of an SSH wire-format blob: a big-endian uint32 length, then that many bytes.
std::optional<std::string_view> firstString(std::string_view blob) {
  if (blob.size() < 4) return std::nullopt;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(blob[i]);
  if (length > blob.size() - 4) return std::nullopt;
  return blob.substr(4, length);
}

// One non-blank line.
SshKeyJudgement judgeLine(std::string_view line, std::string& type) {
  std::string_view rest = line;
  const std::string_view first = takeWord(rest);
  const std::string_view second = takeWord(rest);
  const bool known = std::ranges::find(kSshKeyTypes, first) != std::end(kSshKeyTypes);
  if (!known) {
    // "ssh-foo AAAA…": a type the images do not take, or an options prefix ("from=… ssh-rsa …"),
    // which an instance's authorized_keys has no use for either.
    if (!second.empty() && second.starts_with("AAAA")) {
      return {.kind = Kind::kUnknownType, .word = std::string(first)};
    }
    return {.kind = Kind::kNotAKey};
  }
  const auto blob = base64Decode(second);
  const auto named = blob ? firstString(*blob) : std::nullopt;
  if (!named || *named != first) return {.kind = Kind::kBadBlob, .word = std::string(first)};
  type = std::string(first);
  return {.kind = Kind::kKeys};
}

}  // namespace

SshKeyJudgement judgeSshPublicKeys(std::string_view value) {
  if (value.find_first_not_of(" \t\r\n") == std::string_view::npos) return {.kind = Kind::kEmpty};
  if (looksPrivate(value)) return {.kind = Kind::kPrivateKey};
  if (looksLikeOtherPublicForm(value)) return {.kind = Kind::kOtherFormat};
  if (const std::string_view word = trimmed(value); looksLikePath(word)) {
    return {.kind = Kind::kFilePath, .word = std::string(word)};
  }
  SshKeyJudgement keys{.kind = Kind::kKeys};
  size_t start = 0;
  while (start <= value.size()) {
    const size_t end = std::min(value.find('\n', start), value.size());
    const std::string_view line = trimmed(value.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    std::string type;
    SshKeyJudgement judged = judgeLine(line, type);
    if (judged.kind != Kind::kKeys) return judged;
    keys.types.push_back(std::move(type));
  }
  return keys;
}

}  // namespace oci
