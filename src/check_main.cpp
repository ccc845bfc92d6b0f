// oci-launcher-check, wiring only: parse the command line, make the process-wide services as
// oci-launcher does, run the checks (check/setup_check.h). Exit 0 when no check failed, 1 when
// one did, 2 for a wrong command line.
#include <string_view>
#include <vector>

#include "base/system.h"
#include "check/command_line.h"
#include "check/setup_check.h"
#include "launcher/system_services.h"

int main(int argc, char** argv) {
  using namespace oci;
  const std::vector<std::string_view> args(argv, argv + argc);
  const CheckCommandLine commandLine = parseCheckCommandLine(args);
  StdoutSink standardOutput;
  StderrSink standardError;
  if (commandLine.exit) {
    (commandLine.toStandardError ? static_cast<LogSink&>(standardError) : standardOutput)
        .write(commandLine.text);
    return commandLine.exitStatus;
  }

  // The debug switch's request lines, and nothing else, go to the log on standard error.
  SystemServices system(standardError);
  Services& services = system.services();

  const bool passed = runSetupCheck(
      services, {.sendTestNotification = commandLine.notify, .minutes = commandLine.minutes},
      standardOutput);
  return passed ? 0 : 1;
}
