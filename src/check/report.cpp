#include "check/report.h"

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

}  // namespace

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

void Report::add(Verdict verdict, std::string_view topic, std::string_view found,
                 std::string_view advice) {
  if (verdict == Verdict::kFail) failed_ = true;
  out_.write(reportLine(verdict, topic, found, advice) + "\n");
}

}  // namespace oci
