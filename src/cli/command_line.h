// The command line: one option, -t, the number of minutes between attempts.
//
//   -t N, -t=N, --t N, --t=N   set the minutes (the last one given counts); N as
//                              base/period_minutes.h takes it
//   -h, -help, --h, --help     usage text on standard error, exit status 0
//   --                         ends the options; it and all after it are ignored
//   "-" alone or a word without a leading "-" ends the options; it and all after it are ignored
//
// Any other form is an option error: one message line, the usage text, exit status 2, and no
// attempt. Messages and usage are plain lines, without the log's date and time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/period_minutes.h"

namespace oci {

struct CommandLine {
  bool exit = false;        // true: write `diagnostics` and end with `exitStatus`, no attempt
  int exitStatus = 0;       // 0 after help, 2 after an option error
  std::string diagnostics;  // the text for standard error when `exit`
  int64_t minutes = 0;      // 0: a single attempt; otherwise the period, 1 … kMaxMinutes
};

// `args` is the whole argument list; args[0] is the program name as invoked, used in the usage
// text ("oci-launcher" when the list is empty).
CommandLine parseCommandLine(const std::vector<std::string_view>& args);

}  // namespace oci
