// The setup check's report: one line per check, written as soon as the check is decided, so a
// user watching a slow network sees how far it got.
//
//   ok   <topic>: <what it found>
//   warn <topic>: <what it found> -> <what to do>
//   FAIL <topic>: <what it found> -> <what to do>
//
// Texts from servers, files and the environment are shown with their control characters
// escaped (logger.h's escapeControls), so no line moves a terminal's cursor. Callers never hand
// a secret to the report: the key, its pass phrase, the ntfy token and passwords inside URLs
// stay out of every text (user_info.h removes the last).
#pragma once

#include <string>
#include <string_view>

#include "base/logger.h"

namespace oci {

enum class Verdict { kOk, kWarn, kFail };

inline constexpr std::string_view kAdviceSeparator = " -> ";

// One line without its line break.
std::string reportLine(Verdict verdict, std::string_view topic, std::string_view found,
                       std::string_view advice);

class Report {
 public:
  // `out` must outlive the report.
  explicit Report(LogSink& out) : out_(out) {}

  void ok(std::string_view topic, std::string_view found);
  void warn(std::string_view topic, std::string_view found, std::string_view advice);
  void fail(std::string_view topic, std::string_view found, std::string_view advice);

  bool anyFailed() const { return failed_; }

 private:
  void add(Verdict verdict, std::string_view topic, std::string_view found,
           std::string_view advice);

  LogSink& out_;
  bool failed_ = false;
};

}  // namespace oci
