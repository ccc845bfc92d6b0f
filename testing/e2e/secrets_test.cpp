// Whatever fails, the binary's log holds no secret: not the private key, its pass phrase, the
// ntfy token, a password in NTFY_SERVER or in the proxy's URL, nor a request's signature. Each
// case is one attempt with the debug log on, every secret set, and one thing wrong; it ends with
// its documented line, and the whole log is searched for every secret.
#include "support/secrets.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/binary_runner.h"
#include "support/fake_cloud.h"
#include "support/generated_keys.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using nlohmann::json;

constexpr std::string_view kKeyId = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb";
constexpr std::string_view kPassPhrase = "passPhraseSecret-42";
constexpr std::string_view kWrongPassPhrase = "wrongPassPhraseSecret-7";
constexpr std::string_view kNtfyToken = "tk_secretsTokenSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdSecrets";
constexpr std::string_view kProxyPassword = "proxyPassw0rdSecrets";

// The settings of every case, after the case's own lines.
constexpr std::string_view kSettings =
    "OCI_REGION=eu-frankfurt-1\n"
    "OCI_USER_ID=ocid1.user.oc1..u\n"
    "OCI_KEY_FINGERPRINT=aa:bb\n"
    "OCI_PRIVATE_KEY_FILENAME=key.pem\n"
    "OCI_SHAPE=VM.Standard.A1.Flex\n"
    "OCI_SUBNET_ID=ocid1.subnet.oc1..s\n"
    "OCI_IMAGE_ID=ocid1.image.oc1..i\n"
    "OCI_AVAILABILITY_DOMAIN=AD-1\n"
    "OCI_LAUNCHER_DEBUG=1\n"
    "NTFY_ENABLED=true\n"
    "NTFY_TOPIC=launches\n";

struct Case {
  std::string name;
  std::string settings;  // after kSettings: a later line of .env wins
  json scenario;         // merged into the one with the API key
  std::string proxy;     // the proxy URL; "" for the fake's, with a password
  std::string line;      // the beginning of the log's last line
};

class SecretsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    dir.write("key.pem", testing::rsaPkcs1Pem());
    const testing::LegacyWritingCipher cipher = testing::legacyWritingCipher("AES-128-CBC");
    encryptedKey = testing::traditionalPem(key, cipher.cipher.get(), kPassPhrase);
    dir.write("encrypted.pem", encryptedKey);
    secrets.addPrivateKey("API key", testing::rsaPkcs1Pem());
    secrets.addPrivateKey("encrypted API key", encryptedKey);
    secrets.add("pass phrase", std::string(kPassPhrase));
    secrets.add("wrong pass phrase", std::string(kWrongPassPhrase));
    secrets.add("ntfy token", std::string(kNtfyToken));
    secrets.add("ntfy server password", std::string(kNtfyPassword));
    secrets.add("proxy password", std::string(kProxyPassword));
    publicKey = testing::publicKeyPem(key);
  }

  testing::BinaryRun run(const Case& c) {
    fake.reset();
    json scenario = {{"keys", {{kKeyId, publicKey}}}, {"availability_domains", {"AD-1"}}};
    scenario.update(c.scenario);
    fake.loadScenario(scenario);
    dir.write(".env", std::string(kSettings) + c.settings);
    const std::string proxy = c.proxy.empty() ? "http://launcher:" + std::string(kProxyPassword) +
                                                    "@127.0.0.1:" + std::to_string(fake.port())
                                              : c.proxy;
    auto result = testing::runBinary({.arguments = {},
                                      .environment = {{"HOME", dir.path()},
                                                      {"https_proxy", proxy},
                                                      {"OCI_CONFIG_FILE", dir / "oci-config"},
                                                      {"OCI_DEFAULT_CERTS_PATH", fake.caPemPath()}},
                                      .folder = dir.path(),
                                      .limit = std::chrono::seconds(60),
                                      .speedUp = 20});
    secrets.addSignatures(fake.requests());
    return result;
  }

  testing::FakeCloud fake;
  testing::TempDir dir;
  testing::Secrets secrets;
  std::string encryptedKey;
  std::string publicKey;
};

TEST_F(SecretsEndToEnd, NoFailureShowsASecret) {
  const std::string server = "NTFY_SERVER=https://alice:" + std::string(kNtfyPassword) +
                             "@ntfy.example.test\nOCI_TENANCY_ID=ocid1.tenancy.oc1..t\n";
  const std::string ntfyServer = server + "NTFY_TOKEN=" + std::string(kNtfyToken) + "\n";
  const std::string fallback =
      "The config specified in .env is not valid, trying the default oci config";
  const json otherKey = {
      {"keys", {{kKeyId, testing::publicKeyPem(testing::generateRsaKey(2048))}}}};
  const std::vector<Case> cases = {
      {"the cloud refuses the signature", ntfyServer, otherKey, "",
       "Error listing instances: failed to list instances: Error returned by Compute Service. "
       "Http Status Code: 401. Error Code: NotAuthenticated."},
      {"the launch is refused",
       ntfyServer,
       {{"operations",
         {{"LaunchInstance",
           {{"answers",
             {{{"status", 400}, {"code", "InvalidParameter"}, {"message", "Bad shape."}}}}}}}}},
       "",
       "Something went wrong in domain AD-1: 400 Bad Request"},
      {"the ntfy server refuses the token",
       ntfyServer,
       {{"operations",
         {{"LaunchInstance", {{"default", "out_of_capacity"}}},
          {"ntfy", {{"answers", {{{"status", 403}, {"body", "forbidden"}}}}}}}}},
       "",
       "Failed to send NTFY notification: ntfy server returned status 403"},
      {"the ntfy server cannot be reached",
       ntfyServer,
       {{"unresolvable", {{"ntfy.example.test", 502}}},
        {"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to send ntfy notification: Post "
       "\"https://ntfy.example.test/launches\": CONNECT tunnel failed, response 502"},
      {"the ntfy token cannot be sent",
       "NTFY_TOKEN=\"" + std::string(kNtfyToken) + "\\nnext\"\n" + server,
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to send ntfy notification: Post "
       "\"https://ntfy.example.test/launches\": invalid header field value for "
       "\"Authorization\""},
      {"the ntfy server's address has a bad port",
       "NTFY_SERVER=https://alice:" + std::string(kNtfyPassword) + "@ntfy.example.test:99999\n" +
           "NTFY_TOKEN=" + std::string(kNtfyToken) + "\nOCI_TENANCY_ID=ocid1.tenancy.oc1..t\n",
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to create ntfy request: "},
      {"the ntfy server's address holds a blank",
       "NTFY_SERVER=\"https://alice:" + std::string(kNtfyPassword) + "@ntfy example\"\n" +
           "NTFY_TOKEN=" + std::string(kNtfyToken) + "\nOCI_TENANCY_ID=ocid1.tenancy.oc1..t\n",
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to create ntfy request: "},
      {"the proxy refuses its password",
       ntfyServer,
       {{"refuse_connect", 407}},
       "",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the proxy cannot be reached", ntfyServer, json::object(),
       "http://launcher:" + std::string(kProxyPassword) + "@127.0.0.1:9",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the proxy's address does not read", ntfyServer, json::object(),
       "http://launcher:" + std::string(kProxyPassword) + "@[::1",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the pass phrase is wrong", ntfyServer + "OCI_PRIVATE_KEY_FILENAME=encrypted.pem\n",
       json::object(), "", "Error creating compute client: "},
      {"the pass phrase is right and the cloud refuses the key",
       ntfyServer + "OCI_PRIVATE_KEY_FILENAME=encrypted.pem\n", otherKey, "",
       "Error listing instances: failed to list instances: Error returned by Compute Service. "
       "Http Status Code: 401. Error Code: NotAuthenticated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view passPhrase =
        c.name == "the pass phrase is wrong" ? kWrongPassPhrase : kPassPhrase;
    dir.write("oci-config",
              "[DEFAULT]\ntenancy=ocid1.tenancy.oc1..t\nuser=ocid1.user.oc1..u\n"
              "fingerprint=aa:bb\nkey_file=" +
                  (dir / "encrypted.pem") + "\npass_phrase=" + std::string(passPhrase) +
                  "\nregion=eu-frankfurt-1\n");
    const testing::BinaryRun result = run(c);
    const std::vector<std::string> lines = result.logLines();
    ASSERT_FALSE(lines.empty());
    // The last line of the log, or the first of the nine of an error answer.
    std::string last = lines.back();
    for (const std::string& l : lines) {
      if (l.starts_with("Error listing instances")) last = l;
    }
    EXPECT_TRUE(last.starts_with(c.line)) << result.standardError;
    EXPECT_TRUE(secrets.absentFrom(result.standardError)) << result.standardError;
    std::printf("%s: %s\n", c.name.c_str(), last.c_str());
  }
}

}  // namespace
}  // namespace oci
