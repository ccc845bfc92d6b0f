#include "http/response_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "base/format.h"
#include "http/status_text.h"

namespace oci {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// "HTTP/1.1 200 OK", "HTTP/2 200": the code, or 0 when the line is not a status line.
int statusCode(std::string_view line, std::string_view& reason) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(blank + 1);
  if (rest.size() < 3 || !std::all_of(rest.begin(), rest.begin() + 3, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return 0;
  }
  if (rest.size() > 3 && rest[3] != ' ') return 0;
  reason = rest.size() > 3 ? trimmed(rest.substr(4)) : std::string_view();
  return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

}  // namespace

void ResponseReader::addHeaderLine(std::string_view rawLine) {
  const std::string_view line = withoutLineEnd(rawLine);
  // No header name holds a slash, so this is always a new answer's status line.
  if (line.starts_with("HTTP/")) {
    std::string_view reason;
    response_ = HttpResponse{};
    response_.statusCode = statusCode(line, reason);
    reason_ = reason;
    headComplete_ = false;
    return;
  }
  if (headComplete_) return;
  if (line.empty()) {
    // An interim answer's head ends here too; the final one follows.
    headComplete_ = response_.statusCode >= 200;
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    if (!response_.headers.empty()) {
      std::string& value = response_.headers.back().value;
      value += ' ';
      value += trimmed(line);
    }
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  response_.headers.push_back(
      {std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
}

bool ResponseReader::isErrorStatus() const {
  return response_.statusCode >= 400 && response_.statusCode <= 599;
}

namespace {

// The body's length as the head declares it, when it does.
std::optional<size_t> declaredLength(const std::vector<HttpHeader>& headers) {
  const auto value = findHeader(headers, "Content-Length");
  if (!value || value->empty() || value->size() > 12) return std::nullopt;
  size_t length = 0;
  for (const char c : *value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return length;
}

}  // namespace

bool ResponseReader::addBody(std::string_view bytes) {
  const size_t limit = isErrorStatus() ? kMaxErrorBodyBytes : kMaxSuccessBodyBytes;
  // Grown piece by piece, a body near the limit would be copied into a buffer twice its size
  // while the old one is still held; with the declared length it is one buffer from the start.
  if (response_.body.empty()) {
    if (const auto length = declaredLength(response_.headers)) {
      response_.body.reserve(std::min(*length, limit));
    }
  }
  const size_t room = limit - std::min(limit, response_.body.size());
  if (bytes.size() > room) {
    // A success body is cut too, so that `body` never holds more than the limit.
    response_.body.append(bytes.substr(0, room));
    stoppedAtLimit_ = true;
    return false;
  }
  response_.body.append(bytes);
  return true;
}

HttpResponse ResponseReader::finish() && {
  response_.statusText = statusText(response_.statusCode, reason_);
  if (stoppedAtLimit_ && !isErrorStatus()) {
    response_.bodyError =
        Error(format(kBodyTooLargeFormat, {static_cast<int64_t>(kMaxSuccessBodyBytes)}));
  }
  return std::move(response_);
}

}  // namespace oci
