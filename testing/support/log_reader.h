// The binary's log as the end-to-end tests read it. Each line the logger writes starts with its
// date and time ("2025/01/31 09:42:05 "); the lines of a multi-line message (an error answer's,
// a blank line after a census) follow without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oci::testing {

// Every line without its date and time, continuation lines as lines of their own.
std::vector<std::string> logLinesOf(const std::string& log);

// One message: a line with date and time and the lines without that follow it.
struct Record {
  int64_t time = 0;  // seconds, from the date and time read as UTC (only differences matter)
  std::string text;  // the lines joined by '\n', without the date and time

  // One request of the debug log ("GET https://…: 200 OK (opc-request-id …)").
  bool debug() const {
    return text.starts_with("GET https://") || text.starts_with("POST https://");
  }
  std::string firstLine() const { return text.substr(0, text.find('\n')); }
};

// The records of the complete lines of `log`. A last line without its line feed is still being
// written by a running binary and is left for a later read.
std::vector<Record> recordsOf(const std::string& log);

}  // namespace oci::testing
