#include "http/user_info.h"

namespace oci {
namespace {

constexpr std::string_view kSchemeEnd = "://";

// Where the authority that starts at `from` ends in `text`: at the path, query or fragment, or
// at a character that cannot be part of a URL written inside a message.
size_t authorityEnd(std::string_view text, size_t from, std::string_view stops) {
  const size_t end = text.find_first_of(stops, from);
  return end == std::string_view::npos ? text.size() : end;
}

// `text` with the user-info of the authority in [start, end) removed.
std::string removeUserInfo(std::string_view text, size_t start, size_t end) {
  const size_t at = text.substr(start, end - start).rfind('@');
  std::string out(text);
  if (at != std::string_view::npos) out.erase(start, at + 1);
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string withoutUserInfo(std::string_view url) {
  const size_t scheme = url.find(kSchemeEnd);
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + kSchemeEnd.size();
  return removeUserInfo(url, start, authorityEnd(url, start, "/?#"));
}

std::string redactUserInfo(std::string_view text, std::span<const std::string> urls) {
  std::string out(text);
  for (const std::string& url : urls) {
    if (url.find('@') != std::string::npos) replaceAll(out, url, withoutUserInfo(url));
  }
  for (size_t scheme = out.find(kSchemeEnd); scheme != std::string::npos;
       scheme = out.find(kSchemeEnd, scheme + kSchemeEnd.size())) {
    const size_t start = scheme + kSchemeEnd.size();
    out = removeUserInfo(out, start, authorityEnd(out, start, "/?#\"'<> \t\r\n"));
  }
  return out;
}

}  // namespace oci
