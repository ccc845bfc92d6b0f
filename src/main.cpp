// Wiring only: parse the command line, make the process-wide services, run the schedule.
#include <string_view>
#include <vector>

#include "base/system.h"
#include "cli/command_line.h"
#include "cli/schedule.h"
#include "credentials/instance_principals.h"
#include "http/curl_transport.h"
#include "launcher/attempt.h"
#include "launcher/heartbeat.h"
#include "oci/services.h"

int main(int argc, char** argv) {
  using namespace oci;
  const std::vector<std::string_view> args(argv, argv + argc);
  const CommandLine commandLine = parseCommandLine(args);
  StderrSink standardError;
  if (commandLine.exit) {
    standardError.write(commandLine.diagnostics);
    return commandLine.exitStatus;
  }

  SystemClock clock;
  SystemSleeper sleeper;
  SystemRandom random;
  Logger logger(clock, standardError);
  SystemEnvironment environment;
  HomeDirectory home;
  CurlTransport transport(environment);
  RegionDirectory regions(environment,
                          [&] { return readRegionsConfigFile(homeFolder(home, environment)); });
  InstancePrincipalSession instancePrincipals;
  Services services{clock,   sleeper,           random, logger, environment, home, transport,
                    regions, instancePrincipals};

  Heartbeat heartbeat(clock);
  runSchedule(
      commandLine.minutes, [&] { return runAttempt(services, heartbeat); }, services,
      [&] { heartbeat.sendIfDue(transport, logger); });
  return 0;
}
