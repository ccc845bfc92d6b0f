// Starts the fake cloud (testing/fakeoci/fakeoci.py) for one test and stops it at the end.
//
// The fake is a loopback HTTP proxy that ends CONNECT tunnels with TLS from its own test CA and
// plays the Identity and Compute services, an ntfy server, the chat services beside it (Telegram
// on api.telegram.org, Discord on discord.com, a Slack-style webhook host on hooks.slack.com),
// and for instance principals an instance's metadata service and the auth service's federation
// endpoint. Code under test reaches it only as a user's proxy would be reached: ScopedProxy
// points the proxy variables at it, and OCI_DEFAULT_CERTS_PATH names caPemPath() or caDerPath().
// The scenario format and the records are described in testing/fakeoci/README.md.
//
// A fake that cannot start or a control call that fails means the test cannot say anything;
// the harness then throws std::runtime_error, which GoogleTest reports as the test's failure.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace oci::testing {

class FakeCloud {
 public:
  // Starts the fake and waits until it listens.
  FakeCloud();
  // SIGTERM, a short wait, then SIGKILL; the process is always reaped.
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string proxyUrl() const;
  std::string caPemPath() const { return folder_ / "ca.pem"; }
  std::string caDerPath() const { return folder_ / "ca.der"; }

  // Replaces the scenario (its queues and the instances launched under the last one).
  void loadScenario(const nlohmann::json& scenario);
  // Every request and every proxied connection since the start or the last reset, oldest first.
  nlohmann::json requests() const;
  nlohmann::json connections() const;
  // Back to the empty scenario; records cleared.
  void reset();
  // Ends every proxied connection still open, as a restarting server does: whatever the client
  // pooled is dead from then on. How many there were.
  int disconnect();
  // Stops the fake and starts it again on the same port with the same CA, as a server restarts:
  // the connections die, the scenario and the records start empty.
  void restart();

 private:
  void start(int port, bool reuseCa);
  void stop();
  nlohmann::json control(const char* method, const std::string& path,
                         const std::string& body) const;

  TempDir folder_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;   // the fake ends when this closes, also if the test binary dies
  int stdoutFd_ = -1;  // kept open so that the fake never writes into a closed pipe
  int port_ = 0;
};

// Points https_proxy, HTTPS_PROXY and http_proxy of this process at `proxyUrl` and clears
// NO_PROXY, no_proxy, ALL_PROXY and all_proxy, so that no request can go past the fake; puts
// every one of them back as it was at the end.
class ScopedProxy {
 public:
  explicit ScopedProxy(const std::string& proxyUrl);
  ~ScopedProxy();
  ScopedProxy(const ScopedProxy&) = delete;
  ScopedProxy& operator=(const ScopedProxy&) = delete;

 private:
  struct Saved {
    std::string name;
    bool present;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The recorded connections to `host` whose TLS handshake completed.
int tlsHandshakes(const nlohmann::json& connections, const std::string& host);

}  // namespace oci::testing
