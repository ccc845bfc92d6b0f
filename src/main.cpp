// Wiring only: parse the command line, make the process-wide services, run the schedule.
#include <string_view>
#include <vector>

#include "base/system.h"
#include "cli/command_line.h"
#include "cli/schedule.h"
#include "launcher/system_services.h"

int main(int argc, char** argv) {
  using namespace oci;
  const std::vector<std::string_view> args(argv, argv + argc);
  const CommandLine commandLine = parseCommandLine(args);
  StderrSink standardError;
  if (commandLine.exit) {
    standardError.write(commandLine.diagnostics);
    return commandLine.exitStatus;
  }

  SystemServices system(standardError);
  runLauncher(commandLine.minutes, system.services());
  return 0;
}
