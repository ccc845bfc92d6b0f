// The process-wide log: every line goes to one sink (standard error in production) in one write,
// as "2025/01/31 09:42:05 message". The date and time are local. A line break is appended unless
// the message ends with one; a message with line breaks inside is written whole, so only its
// first line carries the date and time. There are no levels.
//
// Messages quote servers, proxies and files the program does not control, so control characters
// are shown escaped (escapeControls) and cannot move a terminal's cursor, hide a line or reorder
// its text; line feeds and tabs, which error texts use for their own layout, stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/format.h"

namespace oci {

// `text` with each C0 control character except line feed and tab, and DEL, written as \xHH (CR
// as \x0d, ESC as \x1b, DEL as \x7f), each C1 control character (U+0080 to U+009F) as \u00HH,
// the line and paragraph separators (U+2028, U+2029) and the bidirectional embeddings,
// overrides (U+202A to U+202E) and isolates (U+2066 to U+2069) as \uHHHH, and a byte 0x80 to
// 0x9F outside a valid UTF-8 sequence as \xHH. Everything else, invalid UTF-8 included, is
// kept byte for byte.
std::string escapeControls(std::string_view text);

// `time` as the log shows it, in local time: "2025/01/31 09:42:05".
std::string localTimestamp(std::chrono::system_clock::time_point time);

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes `text` in one piece.
  virtual void write(std::string_view text) = 0;
};

class Logger {
 public:
  // Both must outlive the logger.
  Logger(const Clock& clock, LogSink& sink) : clock_(clock), sink_(sink) {}

  // printf-style: `pattern`'s placeholders filled from `args` (see format.h).
  void printf(std::string_view pattern, std::initializer_list<FormatArg> args) {
    write(format(pattern, args));
  }
  // println-style: operands joined by single blanks, one line break at the end.
  void println(std::initializer_list<FormatArg> operands) { write(formatLine(operands)); }

  void write(std::string_view message);

 private:
  const Clock& clock_;
  LogSink& sink_;
};

}  // namespace oci
