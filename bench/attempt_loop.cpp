// Many attempts in one process, as the periodic mode makes them, through the real transport
// (CurlTransport) and the fake cloud, without the pauses: a FakeSleeper-like sleeper returns at
// once. Every availability domain is out of host capacity, so each attempt sends six requests:
// discovery, census, three launches and the failure notification.
//
//   ocil-attempt-loop [ATTEMPTS [EARLY [reconnect]]]     defaults 1000 and 10
//
// Prints one JSON object: the CPU time per attempt after the first EARLY attempts (user and
// system, every thread of the process), the resident memory after EARLY and after ATTEMPTS
// attempts (and at each quarter of the run), the TLS handshakes the fake counted per host, the
// requests it received. With "reconnect" the fake ends every open connection before each
// attempt, as a server does to connections idle too long, so that every attempt makes its
// three connections anew, as attempts further apart than the transport's 90 s idle limit do.
// Exits 1 when the run was not what it claims to measure (an attempt that did not end as
// planned, a request count other than six per attempt, a signature the fake refused), 2 when
// the fake cloud could not be used. scripts/bench runs it; nothing here is timed against a
// limit.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "base/home_directory.h"
#include "base/system.h"
#include "credentials/instance_principals.h"
#include "http/curl_transport.h"
#include "launcher/attempt.h"
#include "oci/services.h"
#include "support/launcher_home.h"

namespace oci {
namespace {

using nlohmann::json;

constexpr const char* kHosts[] = {"identity.eu-frankfurt-1.oci.oraclecloud.com",
                                  "iaas.eu-frankfurt-1.oraclecloud.com", "ntfy.example.test"};
constexpr int kRequestsPerAttempt = 6;
constexpr std::chrono::milliseconds kSettleAfterDisconnect{10};

// Pauses and retry waits return at once; nothing is recorded, so the loop keeps no memory.
class NoPause final : public Sleeper {
 public:
  void sleepFor(std::chrono::nanoseconds) override {}
};

class NullSink final : public LogSink {
 public:
  void write(std::string_view) override {}
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long residentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int runLoop(int attempts, int early, bool reconnect) {
  testing::LauncherHome folder;
  folder.enableNtfy();
  folder.scenario["operations"]["LaunchInstance"]["default"] = "out_of_capacity";
  folder.prepare();
  testing::FakeCloud& fake = folder.fake;

  // The attempts run in this process: its own environment is the run's (ScopedProxy clears the
  // variables that could let a request past the fake).
  const testing::ScopedProxy proxy(fake.proxyUrl());
  for (const auto& [name, value] : folder.environment) setenv(name.c_str(), value.c_str(), 1);
  std::filesystem::current_path(folder.dir.path());

  SystemClock clock;
  NoPause sleeper;
  SystemRandom random;
  NullSink sink;
  Logger logger(clock, sink);
  SystemEnvironment environment;
  HomeDirectory home;
  CurlTransport transport(environment);
  RegionDirectory regions(environment,
                          [&] { return readRegionsConfigFile(homeFolder(home, environment)); });
  InstancePrincipalSession instancePrincipals;
  PrivateKeyCache keys;
  Services services{
      clock, sleeper, random, logger, environment, home, transport, regions, instancePrincipals,
      keys};

  json result;
  bool asPlanned = true;
  double earlyCpu = 0;
  std::chrono::steady_clock::duration paused{};
  const auto wallStart = std::chrono::steady_clock::now();
  for (int i = 1; i <= attempts; ++i) {
    if (reconnect) {
      fake.disconnect();
      // Attempts minutes apart find the ended connections closed long before. Sent at once, an
      // attempt can still reuse one whose end libcurl has not yet noticed, and lose its request
      // with "HTTP/2 stream … was not closed cleanly" (about one attempt in 500): a race of
      // this loop, not of the periodic mode. The pause is left out of the wall time.
      const auto pauseStart = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(kSettleAfterDisconnect);
      paused += std::chrono::steady_clock::now() - pauseStart;
    }
    // No domain has room: every attempt ends with all of them full.
    if (runAttempt(services).end.kind != AttemptEnd::Kind::kAllDomainsFull) asPlanned = false;
    if (i == early) {
      earlyCpu = cpuSeconds();
      result["rss_kib_early"] = residentKib();
    }
    if (i % (attempts / 4) == 0 || i == early)
      result["rss_kib_at"][std::to_string(i)] = residentKib();
  }
  const double lateCpu = cpuSeconds();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart - paused;
  result["rss_kib_end"] = residentKib();
  result["attempts"] = attempts;
  result["early"] = early;
  result["reconnect"] = reconnect;
  result["cpu_ms_per_attempt"] = (lateCpu - earlyCpu) * 1000 / (attempts - early);
  result["wall_s"] = wall.count();

  const json requests = fake.requests();
  int refused = 0;
  for (const auto& r : requests) {
    if (r.contains("signature") && r["signature"].is_object() && r["signature"]["valid"] == false) {
      ++refused;
    }
  }
  result["requests"] = requests.size();
  result["refused_signatures"] = refused;
  const json connections = fake.connections();
  for (const char* host : kHosts) {
    result["tls_handshakes"][host] = testing::tlsHandshakes(connections, host);
  }
  std::cout << result.dump() << std::endl;
  const bool allSent = static_cast<int>(requests.size()) == attempts * kRequestsPerAttempt;
  if (!asPlanned || !allSent || refused != 0) {
    std::cerr << "ocil-attempt-loop: the run was not as planned (an attempt succeeded, or "
              << requests.size() << " requests instead of " << attempts * kRequestsPerAttempt
              << ", or " << refused << " refused signatures)\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace oci

int main(int argc, char** argv) {
  const int attempts = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int early = argc > 2 ? std::atoi(argv[2]) : 10;
  const bool reconnect = argc > 3 && std::string_view(argv[3]) == "reconnect";
  if (early < 1 || attempts <= early || (argc > 3 && !reconnect) || argc > 4) {
    std::cerr << "usage: ocil-attempt-loop [ATTEMPTS [EARLY [reconnect]]], ATTEMPTS > EARLY >= 1\n";
    return 2;
  }
  try {
    return oci::runLoop(attempts, early, reconnect);
  } catch (const std::exception& e) {
    std::cerr << "ocil-attempt-loop: " << e.what() << "\n";
    return 2;
  }
}
