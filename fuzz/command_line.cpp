// The command line: the input's NUL-separated words are the argument list, the first one the
// program name, as main hands argv to parseCommandLine.
#include "cli/command_line.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  std::string_view text = fuzz::asText(data, size);
  std::vector<std::string_view> args;
  while (!text.empty()) {
    const size_t end = text.find('\0');
    args.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  const CommandLine line = parseCommandLine(args);
  if (line.exit) {
    fuzz::check(line.exitStatus == 0 || line.exitStatus == 2, "exit status is 0 or 2");
    fuzz::check(!line.diagnostics.empty() && line.diagnostics.back() == '\n',
                "diagnostics are whole lines");
  } else {
    fuzz::check(line.minutes >= 0 && line.minutes <= kMaxMinutes, "minutes within range");
  }
  return 0;
}
