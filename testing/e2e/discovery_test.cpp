// The real binary discovering availability domains from the fake cloud, reached only through
// the proxy variables and OCI_DEFAULT_CERTS_PATH as a user's proxy would be.
#include <gtest/gtest.h>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

// The default settings name no domain: each attempt discovers them.
class DiscoveryTest : public ::testing::Test {
 protected:
  nlohmann::json discoveryRequests() const { return home.requestsOf("ListAvailabilityDomains"); }

  testing::EndToEndHome home;
};

TEST_F(DiscoveryTest, ServerErrorsAreSentEightTimesThenEndTheAttempt) {
  home.scenario["operations"]["ListAvailabilityDomains"]["default"] = {
      {"status", 500}, {"code", "InternalError"}, {"message", "Internal error."}};
  const testing::BinaryRun result = home.run();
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
  home.scenario["operations"]["ListAvailabilityDomains"]["default"] = {
      {"status", 401}, {"code", "NotAuthenticated"}, {"message", "Not authenticated."}};
  const testing::BinaryRun result = home.run();
  EXPECT_EQ(discoveryRequests().size(), 1u) << result.standardError;
  ASSERT_FALSE(result.logLines().empty());
  EXPECT_TRUE(result.logLines()[0].starts_with(
      "Error listing availability domains: failed to list availability domains: Error returned "
      "by Identity Service. Http Status Code: 401. Error Code: NotAuthenticated."))
      << result.standardError;
}

TEST_F(DiscoveryTest, ConfiguredDomainsSendNoDiscovery) {
  home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1,AD-2";
  const testing::BinaryRun result = home.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(discoveryRequests().size(), 0u) << result.standardError;
}

}  // namespace
}  // namespace oci
