#include "check/report.h"

#include "base/utf8.h"

namespace oci {
namespace {

std::string_view word(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return "ok  ";
    case Verdict::kWarn:
      return "warn";
    case Verdict::kFail:
      return "FAIL";
    case Verdict::kWait:
      return "wait";
  }
  return "?";
}

// One line: a line feed or tab inside a text would break the one-line-per-check layout.
std::string flat(std::string_view text) {
  std::string line = escapeControls(text);
  for (char& c : line) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return line;
}

// `text` cut to at most `limit` bytes at a character boundary, "…" added when cut.
std::string cut(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = utf8::decode(text.substr(end)).width;
    if (end + width > limit) break;
    end += width;
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

// The value after `label` up to the next ". " label or the line's end.
std::string_view between(std::string_view text, std::string_view label, std::string_view next) {
  const size_t start = text.find(label);
  if (start == std::string_view::npos) return {};
  const size_t from = start + label.size();
  const size_t end = text.find(next, from);
  return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

}  // namespace

std::string shortCallError(std::string_view text) {
  constexpr std::string_view kStart = "Error returned by ";
  const size_t at = text.find(kStart);
  const std::string_view status = between(text, "Http Status Code: ", ". ");
  const std::string_view message = between(text, ". Message: ", "\nOperation Name: ");
  if (at == std::string_view::npos || status.empty()) return cut(text, kMaxShownErrorBytes);
  const std::string_view service = between(text.substr(at), kStart, " Service. ");
  const std::string_view code = between(text, "Error Code: ", ". Opc request id: ");
  std::string shown(text.substr(0, at));  // a caller's prefix, "failed to list instances: "
  shown += std::string(service) + " answered " + std::string(status) + " " + std::string(code) +
           ": " + std::string(message);
  return cut(shown, kMaxShownErrorBytes);
}

std::string reportLine(Verdict verdict, std::string_view topic, std::string_view found,
                       std::string_view advice) {
  std::string line(word(verdict));
  line += ' ';
  line += topic;
  line += ": ";
  line += flat(found);
  if (verdict != Verdict::kOk && !advice.empty()) {
    line += kAdviceSeparator;
    line += flat(advice);
  }
  return line;
}

void Report::ok(std::string_view topic, std::string_view found) {
  add(Verdict::kOk, topic, found, {});
}

void Report::warn(std::string_view topic, std::string_view found, std::string_view advice) {
  add(Verdict::kWarn, topic, found, advice);
}

void Report::fail(std::string_view topic, std::string_view found, std::string_view advice) {
  add(Verdict::kFail, topic, found, advice);
}

void Report::wait(std::string_view topic, std::string_view what) {
  add(Verdict::kWait, topic, what, {});
}

void Report::add(Verdict verdict, std::string_view topic, std::string_view found,
                 std::string_view advice) {
  if (verdict == Verdict::kFail) failed_ = true;
  out_.write(reportLine(verdict, topic, found, advice) + "\n");
}

}  // namespace oci
