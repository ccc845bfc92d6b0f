#include "keys/pem_block.h"

#include "base/base64.h"

namespace oci {
namespace {

constexpr std::string_view kBeginPrefix = "-----BEGIN ";
constexpr std::string_view kEndPrefix = "-----END ";
constexpr std::string_view kDashes = "-----";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The next line of `rest` without its LF, and `rest` moved past it; nullopt at the end.
std::optional<std::string_view> takeLine(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  const size_t lf = rest.find('\n');
  const std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

// The label of a "<prefix><label>-----" line.
std::optional<std::string_view> boundaryLabel(std::string_view line, std::string_view prefix) {
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  if (line.size() < prefix.size() + kDashes.size() || !line.starts_with(prefix) ||
      !line.ends_with(kDashes)) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
}

// Reads the header section, if the block has one, leaving `rest` at the first Base64 line.
// False when the section is malformed. Base64 has no ':', so a first line with one starts a
// header section.
bool readHeaders(std::string_view& rest, std::vector<std::pair<std::string, std::string>>& out) {
  std::string_view peek = rest;
  const auto first = takeLine(peek);
  if (!first || first->find(':') == std::string_view::npos) return true;

  while (const auto line = takeLine(rest)) {
    if (trimmed(*line).empty()) return true;
    if (line->front() == ' ' || line->front() == '\t') {
      if (out.empty()) return false;
      std::string& value = out.back().second;
      if (!value.empty()) value += ' ';
      value += trimmed(*line);
      continue;
    }
    const size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = line->substr(0, colon);
    for (const char c : name) {
      if (isBlank(c)) return false;
    }
    out.emplace_back(name, trimmed(line->substr(colon + 1)));
  }
  return false;
}

std::optional<PemBlock> parseBlockAt(std::string_view rest) {
  const auto label = boundaryLabel(*takeLine(rest), kBeginPrefix);
  if (!label) return std::nullopt;
  PemBlock block;
  block.label = *label;
  if (!readHeaders(rest, block.headers)) return std::nullopt;

  std::string base64;
  for (;;) {
    const auto line = takeLine(rest);
    if (!line) return std::nullopt;
    if (line->starts_with(kDashes)) {
      if (boundaryLabel(*line, kEndPrefix) != *label) return std::nullopt;
      break;
    }
    for (const char c : *line) {
      if (!isBlank(c)) base64 += c;
    }
  }
  auto bytes = base64Decode(base64);
  if (!bytes) return std::nullopt;
  block.bytes = std::move(*bytes);
  return block;
}

}  // namespace

const std::string* PemBlock::header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (headerName == name) return &value;
  }
  return nullptr;
}

std::optional<PemBlock> findFirstPemBlock(std::string_view text) {
  for (size_t at = text.find(kBeginPrefix); at != std::string_view::npos;
       at = text.find(kBeginPrefix, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    if (auto block = parseBlockAt(text.substr(at))) return block;
  }
  return std::nullopt;
}

}  // namespace oci
