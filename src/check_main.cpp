// oci-launcher-check, wiring only: parse the command line, make the process-wide services as
// oci-launcher does, run the checks (check/setup_check.h). Exit 0 when no check failed, 1 when
// one did, 2 for a wrong command line.
#include <string_view>
#include <vector>

#include "base/system.h"
#include "check/command_line.h"
#include "check/setup_check.h"
#include "credentials/instance_principals.h"
#include "http/curl_transport.h"
#include "oci/services.h"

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

  SystemClock clock;
  SystemSleeper sleeper;
  SystemRandom random;
  // The debug switch's request lines, and nothing else, go to the log on standard error.
  Logger logger(clock, standardError);
  SystemEnvironment environment;
  HomeDirectory home;
  CurlTransport transport(environment);
  RegionDirectory regions(environment,
                          [&] { return readRegionsConfigFile(homeFolder(home, environment)); });
  InstancePrincipalSession instancePrincipals;
  Services services{clock,   sleeper,           random, logger, environment, home, transport,
                    regions, instancePrincipals};

  const bool passed =
      runSetupCheck(services, {.sendTestNotification = commandLine.notify}, standardOutput);
  return passed ? 0 : 1;
}
