// The real binary discovering availability domains from the fake cloud, reached only through
// the proxy variables and OCI_DEFAULT_CERTS_PATH as a user's proxy would be.
#include <gtest/gtest.h>

#include "support/binary_runner.h"
#include "support/fake_cloud.h"
#include "support/generated_keys.h"
#include "support/secrets.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

constexpr std::string_view kKeyId = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb";

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("key.pem", testing::rsaPkcs1Pem());
    dir.write(".env",
              "OCI_REGION=eu-frankfurt-1\n"
              "OCI_TENANCY_ID=ocid1.tenancy.oc1..t\n"
              "OCI_USER_ID=ocid1.user.oc1..u\n"
              "OCI_KEY_FINGERPRINT=aa:bb\n"
              "OCI_PRIVATE_KEY_FILENAME=key.pem\n"
              "OCI_SHAPE=VM.Standard.A1.Flex\n");
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    scenario["keys"][std::string(kKeyId)] = testing::publicKeyPem(key);
    secrets.addPrivateKey("API key", testing::rsaPkcs1Pem());
  }

  // One run; whatever it logged holds neither the key nor a signature the fake received.
  testing::BinaryRun run() {
    fake.loadScenario(scenario);
    auto result = testing::runBinary({.arguments = {},
                                      .environment = {{"HOME", dir.path()},
                                                      {"https_proxy", fake.proxyUrl()},
                                                      {"OCI_DEFAULT_CERTS_PATH", fake.caPemPath()}},
                                      .folder = dir.path(),
                                      .limit = std::chrono::seconds(60),
                                      .speedUp = 20});
    secrets.addSignatures(fake.requests());
    EXPECT_TRUE(secrets.absentFrom(result.standardError));
    return result;
  }

  nlohmann::json discoveryRequests() const {
    nlohmann::json found = nlohmann::json::array();
    for (const auto& request : fake.requests()) {
      if (request["path"] == "/20160918/availabilityDomains") found.push_back(request);
    }
    return found;
  }

  testing::FakeCloud fake;
  testing::TempDir dir;
  nlohmann::json scenario;
  testing::Secrets secrets;
};

TEST_F(DiscoveryTest, ServerErrorsAreSentEightTimesThenEndTheAttempt) {
  scenario["operations"]["ListAvailabilityDomains"]["default"] = {
      {"status", 500}, {"code", "InternalError"}, {"message", "Internal error."}};
  const testing::BinaryRun result = run();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_FALSE(result.logLines().empty()) << result.standardError;
  EXPECT_TRUE(result.logLines()[0].starts_with(
      "Error listing availability domains: failed to list availability domains: Error returned "
      "by Identity Service. Http Status Code: 500. Error Code: InternalError. Opc request id: "))
      << result.standardError;

  const nlohmann::json requests = discoveryRequests();
  ASSERT_EQ(requests.size(), 8u) << result.standardError;
  for (const auto& request : requests) {
    EXPECT_EQ(request["host"], "identity.eu-frankfurt-1.oci.oraclecloud.com");
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["query"], "compartmentId=ocid1.tenancy.oc1..t");
    EXPECT_TRUE(request["signature"]["valid"].get<bool>()) << request["signature"].dump();
  }
}

TEST_F(DiscoveryTest, AuthenticationErrorIsSentOnce) {
  scenario["operations"]["ListAvailabilityDomains"]["default"] = {
      {"status", 401}, {"code", "NotAuthenticated"}, {"message", "Not authenticated."}};
  const testing::BinaryRun result = run();
  EXPECT_EQ(discoveryRequests().size(), 1u) << result.standardError;
  ASSERT_FALSE(result.logLines().empty());
  EXPECT_TRUE(result.logLines()[0].starts_with(
      "Error listing availability domains: failed to list availability domains: Error returned "
      "by Identity Service. Http Status Code: 401. Error Code: NotAuthenticated."))
      << result.standardError;
}

TEST_F(DiscoveryTest, ConfiguredDomainsSendNoDiscovery) {
  dir.write(".env", std::string("OCI_AVAILABILITY_DOMAIN=AD-1,AD-2\n") +
                        "OCI_REGION=eu-frankfurt-1\nOCI_TENANCY_ID=ocid1.tenancy.oc1..t\n"
                        "OCI_USER_ID=ocid1.user.oc1..u\nOCI_KEY_FINGERPRINT=aa:bb\n"
                        "OCI_PRIVATE_KEY_FILENAME=key.pem\n");
  const testing::BinaryRun result = run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(discoveryRequests().size(), 0u) << result.standardError;
}

}  // namespace
}  // namespace oci
