/*
 * Sets up a home folder and a matching fake cloud. The constructor writes the key file and fills
 * the rest in memory. prepare() copies settings and scenario out, so edits made after it need
 * another call.
 */
#include "support/launcher_home.h"

#include <sys/stat.h>

#include "keys/private_key.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci::testing {

Settings apiKeySettings() {
  // Tenancy, user and fingerprint joined with slashes must equal kApiKeyId, under which the public
  // key is registered.
  return {{"OCI_REGION", "eu-frankfurt-1"},
          {"OCI_TENANCY_ID", "ocid1.tenancy.oc1..t"},
          {"OCI_USER_ID", "ocid1.user.oc1..u"},
          {"OCI_KEY_FINGERPRINT", "aa:bb"},
          {"OCI_PRIVATE_KEY_FILENAME", "key.pem"},
          {"OCI_SHAPE", "VM.Standard.A1.Flex"},
          {"OCI_OCPUS", "4"},
          {"OCI_MEMORY_IN_GBS", "24"},
          {"OCI_SUBNET_ID", "ocid1.subnet.oc1..s"},
          {"OCI_IMAGE_ID", "ocid1.image.oc1..i"}};
}

std::string envFileText(const Settings& settings) {
  std::string text;
  for (const auto& [name, value] : settings) text += name + "=" + value + "\n";
  return text;
}

LauncherHome::LauncherHome() {
  chmod(dir.write("key.pem", rsaPkcs1Pem()).c_str(), 0600);
  const PrivateKey key = parsePrivateKey(rsaPkcs1Pem(), std::nullopt).value();
  // `scenario` starts as JSON null, and indexing creates the nested objects. Assigning a whole new
  // scenario drops this key.
  scenario["keys"][std::string(kApiKeyId)] = publicKeyPem(key);
  environment = {{"HOME", dir.path()},
                 {"OCI_CONFIG_FILE", configFilePath()},
                 {"https_proxy", fake.proxyUrl()},
                 {"http_proxy", fake.proxyUrl()},
                 {"OCI_DEFAULT_CERTS_PATH", fake.caPemPath()}};
}

std::string LauncherHome::proxyUrlWithPassword(std::string_view user,
                                               std::string_view password) const {
  // Both parts go in as given, so the caller percent-encodes characters such as @ or / beforehand.
  return "http://" + std::string(user) + ":" + std::string(password) +
         "@127.0.0.1:" + std::to_string(fake.port());
}

void LauncherHome::enableNtfy(std::string_view token) {
  settings["NTFY_ENABLED"] = "true";
  settings["NTFY_SERVER"] = "https://ntfy.example.test";
  settings["NTFY_TOPIC"] = "launches";
  // An empty token leaves an NTFY_TOKEN set earlier in place.
  if (!token.empty()) settings["NTFY_TOKEN"] = std::string(token);
}

void LauncherHome::prepare() {
  dir.write(".env", envFileText(settings));
  fake.loadScenario(scenario);
}

}  // namespace oci::testing
