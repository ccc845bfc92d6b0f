// Whole attempts of the real binary against the fake cloud: its log line for line (without
// date and time) and what reached the cloud and the ntfy server. Pauses and retry waits are
// real in the binary; libfaketime runs them at 20 times speed.
#include <gtest/gtest.h>

#include <regex>

#include "cloud/launch_details.h"
#include "support/binary_runner.h"
#include "support/fake_cloud.h"
#include "support/generated_keys.h"
#include "support/secrets.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kKeyId = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb";
constexpr std::string_view kNtfyToken = "tk_attemptTokenSecret";
constexpr std::string_view kProxyPassword = "proxyPassw0rdSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdSecret";
constexpr std::string_view kSettings =
    "OCI_REGION=eu-frankfurt-1\n"
    "OCI_TENANCY_ID=ocid1.tenancy.oc1..t\n"
    "OCI_USER_ID=ocid1.user.oc1..u\n"
    "OCI_KEY_FINGERPRINT=aa:bb\n"
    "OCI_PRIVATE_KEY_FILENAME=key.pem\n"
    "OCI_SHAPE=VM.Standard.A1.Flex\n"
    "OCI_OCPUS=4\n"
    "OCI_MEMORY_IN_GBS=24\n"
    "OCI_SUBNET_ID=ocid1.subnet.oc1..s\n"
    "OCI_IMAGE_ID=ocid1.image.oc1..i\n";

class AttemptEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("key.pem", testing::rsaPkcs1Pem());
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    scenario["keys"][std::string(kKeyId)] = testing::publicKeyPem(key);
    secrets.addPrivateKey("API key", testing::rsaPkcs1Pem());
    secrets.add("ntfy token", std::string(kNtfyToken));
    secrets.add("proxy password", std::string(kProxyPassword));
    secrets.add("ntfy server password", std::string(kNtfyPassword));
  }

  // One run; whatever it logged holds none of the secrets, nor a signature the fake received.
  testing::BinaryRun run(std::string_view extraSettings, std::vector<std::string> arguments = {}) {
    dir.write(".env", std::string(kSettings) + std::string(extraSettings));
    fake.loadScenario(scenario);
    const std::string proxy = "http://launcher:" + std::string(kProxyPassword) +
                              "@127.0.0.1:" + std::to_string(fake.port());
    auto result = testing::runBinary({.arguments = std::move(arguments),
                                      .environment = {{"HOME", dir.path()},
                                                      {"https_proxy", proxy},
                                                      {"OCI_DEFAULT_CERTS_PATH", fake.caPemPath()}},
                                      .folder = dir.path(),
                                      .limit = std::chrono::seconds(60),
                                      .speedUp = 20});
    secrets.addSignatures(fake.requests());
    EXPECT_TRUE(secrets.absentFrom(result.standardError));
    return result;
  }

  json requests(std::string_view method, std::string_view host) const {
    json found = json::array();
    for (const auto& r : fake.requests()) {
      if (r["method"] == method && r["host"] == host) found.push_back(r);
    }
    return found;
  }
  json launches() const { return requests("POST", "iaas.eu-frankfurt-1.oraclecloud.com"); }
  json notifications() const { return requests("POST", "ntfy.example.test"); }

  testing::FakeCloud fake;
  testing::TempDir dir;
  json scenario;
  testing::Secrets secrets;
};

constexpr std::string_view kTwoDomains = "OCI_AVAILABILITY_DOMAIN=AD-1,AD-2\n";
constexpr std::string_view kNtfy =
    "NTFY_ENABLED=true\nNTFY_SERVER=https://ntfy.example.test\nNTFY_TOPIC=launches\n"
    "NTFY_TOKEN=tk_attemptTokenSecret\n";

TEST_F(AttemptEndToEnd, FirstDomainHasRoom) {
  const auto result = run(kTwoDomains);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.logLines(), (Lines{"Trying domain:  AD-1", "Instance created"}));
  ASSERT_EQ(launches().size(), 1u);
  for (const auto& r : fake.requests()) EXPECT_TRUE(r["signature"]["valid"].get<bool>());
  // The body byte for byte; only the display name depends on the binary's clock.
  const std::string body = launches()[0]["body"];
  const std::string name = json::parse(body)["displayName"];
  EXPECT_TRUE(std::regex_match(name, std::regex("instance-[0-9]{8}-[0-9]{4}"))) << name;
  Config cfg;
  cfg.TenancyID = "ocid1.tenancy.oc1..t";
  cfg.SubnetID = "ocid1.subnet.oc1..s";
  cfg.ImageID = "ocid1.image.oc1..i";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  EXPECT_EQ(body, launchDetailsJson(cfg, "AD-1", name).value());
}

TEST_F(AttemptEndToEnd, FirstDomainFullSecondHasRoomAndTheUserIsTold) {
  scenario["operations"]["LaunchInstance"]["by_domain"]["AD-1"]["answers"] = {"out_of_capacity"};
  const auto result = run(std::string(kTwoDomains) + std::string(kNtfy));
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Instance created", "NTFY notification sent successfully"}))
      << result.standardError;
  EXPECT_EQ(launches().size(), 2u);
  ASSERT_EQ(notifications().size(), 1u);
  const json note = notifications()[0];
  EXPECT_EQ(note["path"], "/launches");
  EXPECT_EQ(note["body"],
            "## \xE2\x9C\x85 OCI Instance Created Successfully!\n\n**Status**: Running\n"
            "**Region**: eu-frankfurt-1\n**Shape**: VM.Standard.A1.Flex\n\n**Specifications:**\n"
            "- OCPUs: 4.0\n- Memory: 24.0 GB");
}

TEST_F(AttemptEndToEnd, EveryDomainFullIsReportedAndNotified) {
  scenario["operations"]["LaunchInstance"]["default"] = "out_of_capacity";
  const auto result = run(std::string(kTwoDomains) + std::string(kNtfy));
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Domain out of capacity:  AD-2", "Failed to create instance",
                   "NTFY notification sent successfully"}))
      << result.standardError;
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_TRUE(notifications()[0]["body"].get<std::string>().starts_with(
      "## \xE2\x9D\x8C OCI Instance Creation Failed\n\n**Status**: Running\n"));
}

TEST_F(AttemptEndToEnd, CensusLimitStopsBeforeAnyLaunch) {
  scenario["instances"] = {{{"id", "ocid1.instance.oc1..w"},
                            {"displayName", "web"},
                            {"shape", "VM.Standard.A1.Flex"},
                            {"lifecycleState", "RUNNING"}}};
  const auto result = run(kTwoDomains);
  EXPECT_EQ(result.logLines(),
            (Lines{"Already have an instance(s) [web] in state(s) (respectively) [RUNNING]. "
                   "User: ocid1.user.oc1..u",
                   ""}))
      << result.standardError;
  EXPECT_EQ(launches().size(), 0u);
}

TEST_F(AttemptEndToEnd, OtherErrorsEndTheWalk) {
  struct Case {
    json answer;
    std::string line;  // its beginning
  };
  const Case cases[] = {
      {{{"status", 404}, {"code", "NotAuthorizedOrNotFound"}, {"message", "Authorization failed."}},
       "Something went wrong in domain AD-1: 404 Not Found"},
      {{{"drop", true}},
       "Error creating instance in domain AD-1: Post \"https://iaas.eu-frankfurt-1.oraclecloud.com/"
       "20160918/instances\": "},
  };
  for (const auto& c : cases) {
    fake.reset();  // records of the previous case
    scenario["operations"]["LaunchInstance"]["answers"] = json::array({c.answer});
    const auto result = run(kTwoDomains);
    const Lines lines = result.logLines();
    ASSERT_EQ(lines.size(), 2u) << result.standardError;
    EXPECT_EQ(lines[0], "Trying domain:  AD-1");
    EXPECT_TRUE(lines[1].starts_with(c.line)) << lines[1];
    EXPECT_EQ(launches().size(), 1u) << "the second domain is never tried";
  }
}

TEST_F(AttemptEndToEnd, NoDomainsDiscoveredMeansFailureAtOnce) {
  scenario["availability_domains"] = json::array();
  const auto result = run("");
  EXPECT_EQ(result.logLines(), (Lines{"Failed to create instance"})) << result.standardError;
  EXPECT_EQ(launches().size(), 0u);
}

TEST_F(AttemptEndToEnd, NotificationFailuresAreLoggedAndChangeNothing) {
  scenario["operations"]["ntfy"]["answers"] = {{{"status", 201}}};
  auto result = run(std::string(kTwoDomains) + std::string(kNtfy));
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Instance created",
                   "Failed to send NTFY notification: ntfy server returned status 201"}));

  scenario.erase("operations");
  result = run(std::string(kTwoDomains) +
               "NTFY_ENABLED=true\nNTFY_SERVER=http://alice:ntfyPassw0rdSecret@127.0.0.1:9\n"
               "NTFY_TOPIC=t\nNTFY_TOKEN=tk_attemptTokenSecret\n");
  const Lines lines = result.logLines();
  ASSERT_EQ(lines.size(), 3u) << result.standardError;
  EXPECT_TRUE(
      lines[2].starts_with("Failed to send NTFY notification: failed to send ntfy notification: "))
      << lines[2];
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(AttemptEndToEnd, PeriodicModeStopsAfterItsFirstSuccess) {
  scenario["operations"]["LaunchInstance"]["answers"] = {"out_of_capacity", "out_of_capacity"};
  const auto result = run(kTwoDomains, {"-t", "1"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(
      result.logLines(),
      (Lines{"Starting script with 1 minutes delay.", "Trying domain:  AD-1",
             "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
             "Domain out of capacity:  AD-2", "Failed to create instance", "Trying domain:  AD-1",
             "Instance created", "Instance created successfully, exiting periodic task..."}))
      << result.standardError;
}

}  // namespace
}  // namespace oci
