/*
 * Turns verdicts into single text lines and writes each to the log sink at once. The four public
 * methods of Report all pass through add, which has reportLine build the line and remembers
 * whether a failure was seen. The short functions are separate helpers that bound the length of
 * error texts before they are put in a line.
 */
#include "check/report.h"

#include "base/format.h"
#include "base/utf8.h"

namespace oci {
namespace {

constexpr std::string_view kServiceAnswered = "%s answered %d %s: %s";

// Each word is four characters wide, "ok" being padded, so the topics line up in a column.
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

std::string serviceAnswered(const ApiError& error) {
  return format(kServiceAnswered,
                {error.targetService, int64_t{error.statusCode}, error.code, error.message});
}

}  // namespace

// A text of exactly 240 bytes is returned whole. The ellipsis comes on top of the limit, so a cut
// text can be slightly longer than 240 bytes.
std::string shortText(std::string_view text) {
  if (text.size() <= kMaxShownErrorBytes) return std::string(text);
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = utf8::decode(text.substr(end)).width;
    // Stops before a character that would cross the limit: with 239 bytes taken, a 3-byte
    // character is left out whole and not split.
    if (end + width > kMaxShownErrorBytes) break;
    end += width;
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

std::string shortServiceError(const ApiError& error) {
  return shortText(serviceAnswered(error));
}

std::string shortCallError(const CallError& error) {
  if (!error.apiError) return shortText(error.message());
  // The text the operation's %w put before the service's error.
  std::string prefix;
  // With the message "failed to list instances: X" and the cause "X", the prefix is "failed to
  // list instances: ". Without a cause, or when the message does not end with it, the prefix stays
  // empty and only the service's answer is shown.
  if (const Error* cause = error.cause(); cause && error.message().ends_with(cause->message())) {
    prefix = error.message().substr(0, error.message().size() - cause->message().size());
  }
  return shortText(prefix + serviceAnswered(*error.apiError));
}

std::string reportLine(Verdict verdict, std::string_view topic, std::string_view found,
                       std::string_view advice) {
  std::string line(word(verdict));
  line += ' ';
  // Unlike found and advice, the topic is not passed through flat, so it must be plain one-line
  // text.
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
  // Nothing resets the flag, so one failure holds for the report's lifetime; warnings and waits
  // leave it alone.
  if (verdict == Verdict::kFail) failed_ = true;
  out_.write(reportLine(verdict, topic, found, advice) + "\n");
}

}  // namespace oci
