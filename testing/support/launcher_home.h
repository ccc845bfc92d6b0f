// A user's folder for the real binary, against the fake cloud: a temporary home holding the
// API key (key.pem) and the settings (.env), the fake cloud that knows the key's public half,
// and the environment a run gets, which nothing of the developer's own setup reaches.
//
// Tests and benchmarks edit the members, then prepare() writes .env and loads the scenario.
// GoogleTest is not needed here; end_to_end_home.h adds the run and its checks for the tests.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/fake_cloud.h"
#include "support/temp_dir.h"

namespace oci::testing {

using Settings = std::map<std::string, std::string>;
using EnvironmentVariables = std::map<std::string, std::string>;

// The key id under which the fake cloud knows key.pem: tenancy, user and fingerprint of the
// default settings.
inline constexpr std::string_view kApiKeyId = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb";

// An API key user of eu-frankfurt-1 launching a VM.Standard.A1.Flex of 4 OCPUs and 24 GB, with
// key.pem as its key file.
Settings apiKeySettings();

// .env for `settings`, one NAME=value line each; a value is written as given (quotes included).
std::string envFileText(const Settings& settings);

class LauncherHome {
 public:
  // Starts the fake, writes key.pem (readable by its owner only) and registers its public half
  // under kApiKeyId.
  LauncherHome();
  LauncherHome(const LauncherHome&) = delete;
  LauncherHome& operator=(const LauncherHome&) = delete;

  // The fake's proxy URL with a user and password in it, as a user's proxy may need.
  std::string proxyUrlWithPassword(std::string_view user, std::string_view password) const;
  // The OCI configuration file every run is pointed at (OCI_CONFIG_FILE), missing unless a
  // test writes it with writeConfigFile: the developer's own ~/.oci/config never counts.
  std::string configFilePath() const { return dir / ".oci/config"; }
  void writeConfigFile(std::string_view text) const { dir.write(".oci/config", text); }

  // Settings that notify topic "launches" of https://ntfy.example.test, with `token` unless empty.
  void enableNtfy(std::string_view token = {});

  // Writes .env from `settings` and loads `scenario` into the fake.
  void prepare();

  TempDir dir;  // the home folder and the folder the binary runs in
  FakeCloud fake;
  nlohmann::json scenario;
  Settings settings = apiKeySettings();
  // HOME and OCI_CONFIG_FILE inside `dir`; https_proxy and http_proxy at the fake, so that no
  // request goes past it; OCI_DEFAULT_CERTS_PATH its CA.
  EnvironmentVariables environment;
};

}  // namespace oci::testing
