// Wiring only: parse the command line, make the process-wide services, run the schedule and
// exit with its status.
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
  return runLauncher(commandLine.minutes, system.services());
}
