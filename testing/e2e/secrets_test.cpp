// Whatever fails, the binary's log holds no secret: not the private key, its pass phrase, the
// ntfy token, a password in NTFY_SERVER or in the proxy's URL, nor a request's signature. Each
// case is one attempt with the debug log on, every secret set, and one thing wrong; it ends with
// its documented line, and the whole log is searched for every secret.
#include "support/secrets.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/end_to_end_home.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using nlohmann::json;

constexpr std::string_view kPassPhrase = "passPhraseSecret-42";
constexpr std::string_view kWrongPassPhrase = "wrongPassPhraseSecret-7";
constexpr std::string_view kNtfyToken = "tk_secretsTokenSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdSecrets";
constexpr std::string_view kProxyPassword = "proxyPassw0rdSecrets";

struct Case {
  std::string name;
  testing::Settings settings;  // in place of the common ones
  json scenario;               // merged into the one with the API key
  std::string proxy;           // the proxy URL; "" for the fake's, with a password
  std::string line;            // the beginning of the log's last line
};

class SecretsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    const testing::LegacyWritingCipher cipher = testing::legacyWritingCipher("AES-128-CBC");
    const std::string encryptedKey = testing::traditionalPem(key, cipher.cipher.get(), kPassPhrase);
    home.dir.write("encrypted.pem", encryptedKey);
    home.secrets.addPrivateKey("encrypted API key", encryptedKey);
    home.secrets.add("pass phrase", std::string(kPassPhrase));
    home.secrets.add("wrong pass phrase", std::string(kWrongPassPhrase));
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.secrets.add("ntfy server password", std::string(kNtfyPassword));
    home.secrets.add("proxy password", std::string(kProxyPassword));
    // The debug log on, and every secret set: notifications with a token, to a server whose
    // address holds a password.
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
    home.settings["OCI_LAUNCHER_DEBUG"] = "1";
    home.enableNtfy(kNtfyToken);
    home.settings["NTFY_SERVER"] =
        "https://alice:" + std::string(kNtfyPassword) + "@ntfy.example.test";
    home.scenario["availability_domains"] = {"AD-1"};
    shared = {home.settings, home.scenario};
  }

  testing::BinaryRun run(const Case& c) {
    home.fake.reset();
    home.settings = shared.settings;
    for (const auto& [name, value] : c.settings) home.settings[name] = value;
    home.scenario = shared.scenario;
    home.scenario.update(c.scenario);
    home.environment["https_proxy"] =
        c.proxy.empty() ? home.proxyUrlWithPassword("launcher", kProxyPassword) : c.proxy;
    return home.run();
  }

  testing::EndToEndHome home;
  struct {
    testing::Settings settings;
    json scenario;
  } shared;  // the settings and scenario of every case
};

TEST_F(SecretsEndToEnd, NoFailureShowsASecret) {
  const testing::Settings unchanged;
  const testing::Settings encrypted = {{"OCI_PRIVATE_KEY_FILENAME", "encrypted.pem"}};
  const std::string server = "https://alice:" + std::string(kNtfyPassword) + "@";
  const json otherKey = {
      {"keys", {{testing::kApiKeyId, testing::publicKeyPem(testing::generateRsaKey(2048))}}}};
  const std::vector<Case> cases = {
      {"the cloud refuses the signature", unchanged, otherKey, "",
       "Error listing instances: failed to list instances: Error returned by Compute Service. "
       "Http Status Code: 401. Error Code: NotAuthenticated."},
      {"the launch is refused",
       unchanged,
       {{"operations",
         {{"LaunchInstance",
           {{"answers",
             {{{"status", 400}, {"code", "InvalidParameter"}, {"message", "Bad shape."}}}}}}}}},
       "",
       "Something went wrong in domain AD-1: 400 Bad Request"},
      {"the ntfy server refuses the token",
       unchanged,
       {{"operations",
         {{"LaunchInstance", {{"default", "out_of_capacity"}}},
          {"ntfy", {{"answers", {{{"status", 403}, {"body", "forbidden"}}}}}}}}},
       "",
       "Failed to send NTFY notification: ntfy server returned status 403"},
      {"the ntfy server cannot be reached",
       unchanged,
       {{"unresolvable", {{"ntfy.example.test", 502}}},
        {"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to send ntfy notification: Post "
       "\"https://ntfy.example.test/launches\": CONNECT tunnel failed, response 502"},
      {"the ntfy token cannot be sent",
       {{"NTFY_TOKEN", "\"" + std::string(kNtfyToken) + "\\nnext\""}},
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to send ntfy notification: Post "
       "\"https://ntfy.example.test/launches\": invalid header field value for "
       "\"Authorization\""},
      {"the ntfy server's address has a bad port",
       {{"NTFY_SERVER", server + "ntfy.example.test:99999"}},
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to create ntfy request: "},
      {"the ntfy server's address holds a blank",
       {{"NTFY_SERVER", "\"" + server + "ntfy example\""}},
       {{"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}},
       "",
       "Failed to send NTFY notification: failed to create ntfy request: "},
      {"the proxy refuses its password",
       unchanged,
       {{"refuse_connect", 407}},
       "",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the proxy cannot be reached", unchanged, json::object(),
       "http://launcher:" + std::string(kProxyPassword) + "@127.0.0.1:9",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the proxy's address does not read", unchanged, json::object(),
       "http://launcher:" + std::string(kProxyPassword) + "@[::1",
       "Error listing instances: failed to list instances: Get "
       "\"https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"},
      {"the pass phrase is wrong", encrypted, json::object(), "",
       "Error creating compute client: "},
      {"the pass phrase is right and the cloud refuses the key", encrypted, otherKey, "",
       "Error listing instances: failed to list instances: Error returned by Compute Service. "
       "Http Status Code: 401. Error Code: NotAuthenticated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view passPhrase =
        c.name == "the pass phrase is wrong" ? kWrongPassPhrase : kPassPhrase;
    home.writeConfigFile(
        "[DEFAULT]\ntenancy=ocid1.tenancy.oc1..t\nuser=ocid1.user.oc1..u\n"
        "fingerprint=aa:bb\nkey_file=" +
        (home.dir / "encrypted.pem") + "\npass_phrase=" + std::string(passPhrase) +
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
    std::printf("%s: %s\n", c.name.c_str(), last.c_str());
  }
}

}  // namespace
}  // namespace oci
