// The command line of oci-launcher-check:
//
//   --notify       also send one test notification through the configured ntfy server
//   -t N, -t=N, --t N, --t=N
//                  the request rate of the launcher's -t N (the last one given counts); N as
//                  oci-launcher takes it (base/period_minutes.h), with its messages
//   -h, --help     the usage text on standard output, exit status 0
//
// Anything else (an unknown option, a word) is a wrong command line: one message line and the
// usage text on standard error, exit status 2, and no check runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oci {

inline constexpr int kCheckUsageStatus = 2;

struct CheckCommandLine {
  bool exit = false;   // true: write `text` and end with `exitStatus`; nothing is checked
  int exitStatus = 0;  // 0 after help, kCheckUsageStatus after a wrong command line
  bool toStandardError = false;
  std::string text;
  bool notify = false;
  int64_t minutes = 0;  // -t; 0 when not given
};

// `args` is the whole argument list, args[0] the program name (unused: the usage names the
// program as installed).
CheckCommandLine parseCheckCommandLine(const std::vector<std::string_view>& args);

}  // namespace oci
