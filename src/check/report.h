// The setup check's report: one line per check, written as soon as the check is decided, so a
// user watching a slow network sees how far it got.
//
//   ok   <topic>: <what it found>
//   warn <topic>: <what it found> -> <what to do>
//   FAIL <topic>: <what it found> -> <what to do>
//   wait <topic>: <what it is waiting for>           (a slow step, before its verdict)
//
// Texts from servers, files and the environment are shown with their control characters
// escaped (logger.h's escapeControls), so no line moves a terminal's cursor. Callers never hand
// a secret to the report: the key, its pass phrase, the ntfy token and passwords inside URLs
// stay out of every text (user_info.h removes the last).
#pragma once

#include <string>
#include <string_view>

#include "base/logger.h"
#include "cloud/call_result.h"
#include "oci/api_error.h"

namespace oci {

// kWait is no verdict: a line that says what a slow check is waiting for, before its verdict.
enum class Verdict { kOk, kWarn, kFail, kWait };

inline constexpr std::string_view kAdviceSeparator = " -> ";

// One line without its line break.
std::string reportLine(Verdict verdict, std::string_view topic, std::string_view found,
                       std::string_view advice);

// `text` cut after kMaxShownErrorBytes, between characters, with "…" to say so.
inline constexpr size_t kMaxShownErrorBytes = 240;
std::string shortText(std::string_view text);

// The service's error as "<Service> answered <status> <code>: <message>", cut as above.
std::string shortServiceError(const ApiError& error);

// A cloud call's error as one short text: when the service answered with an error, the prefix
// the operation put before it ("failed to list instances: ") and shortServiceError; otherwise
// the error's text. Cut as above.
std::string shortCallError(const CallError& error);

class Report {
 public:
  // `out` must outlive the report.
  explicit Report(LogSink& out) : out_(out) {}

  void ok(std::string_view topic, std::string_view found);
  void warn(std::string_view topic, std::string_view found, std::string_view advice);
  void fail(std::string_view topic, std::string_view found, std::string_view advice);
  void wait(std::string_view topic, std::string_view what);

  bool anyFailed() const { return failed_; }

 private:
  void add(Verdict verdict, std::string_view topic, std::string_view found,
           std::string_view advice);

  LogSink& out_;
  bool failed_ = false;
};

}  // namespace oci
