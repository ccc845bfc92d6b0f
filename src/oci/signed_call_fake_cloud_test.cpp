// The signed call end to end: our signer, the libcurl transport, the proxy, and the fake
// cloud's own verifier (independent code, in another language) rebuilding the signing string
// from what arrived on the wire.
#include <gtest/gtest.h>

#include "base/system.h"
#include "http/curl_transport.h"
#include "oci/signed_call.h"
#include "support/fake_cloud.h"
#include "support/fake_credentials.h"
#include "support/fake_environment.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci {
namespace {

class SignedCallFakeCloudTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    scenario["keys"][credentials.keyID().value()] = testing::publicKeyPem(key);
    scenario["alpn"] = nlohmann::json::array({GetParam()});
  }

  CallOutcome call(CallDetails details) {
    fake.loadScenario(scenario);
    const ServiceEndpoint endpoint{"Compute",   "https://iaas.eu-frankfurt-1.oraclecloud.com",
                                   "20160918",  "oci-launcher/test",
                                   credentials, transport,
                                   clock,       std::nullopt,
                                   nullptr};
    return signedCall(endpoint, details);
  }

  testing::FakeCloud fake;
  testing::ScopedProxy proxy{fake.proxyUrl()};
  testing::FakeEnvironment environment{{"OCI_DEFAULT_CERTS_PATH", fake.caDerPath()}};
  CurlTransport transport{environment};
  SystemClock clock;  // the fake may check the Date against its own clock
  testing::FakeCredentials credentials;
  nlohmann::json scenario;
};

CallDetails ListInstances() {
  return {"GET",
          "/instances",
          {{"compartmentId", "ocid1.tenancy.oc1..x y"}, {"limit", "78"}, {"page", ""}},
          std::nullopt,
          {},
          "ListInstances",
          "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/ListInstances",
          false};
}

CallDetails launch(std::string body) {
  return {"POST",
          "/instances",
          {},
          std::move(body),
          {{"opc-retry-token", "abcdefghijklmnopqrstuvwxyz012345"}},
          "LaunchInstance",
          "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance",
          false};
}

TEST_P(SignedCallFakeCloudTest, SignaturesVerifyOnBothMethodsOverOneConnection) {
  const CallOutcome list = call(ListInstances());
  ASSERT_TRUE(list.status().has_value()) << list.status().error().message();
  constexpr std::string_view kBody =
      R"({"availabilityDomain":"AD-1","compartmentId":"c","displayName":"<&>","shape":"s"})";
  const CallOutcome launched = call(launch(std::string(kBody)));
  ASSERT_TRUE(launched.status().has_value()) << launched.status().error().message();
  EXPECT_EQ(launched.response()->statusCode, 200);

  const nlohmann::json requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_TRUE(request["signature"]["valid"].get<bool>()) << request["signature"].dump();
    EXPECT_EQ(request["protocol"], GetParam());
  }
  EXPECT_EQ(requests[0]["query"], "compartmentId=ocid1.tenancy.oc1..x+y&limit=78&page=");
  EXPECT_EQ(requests[1]["body"], kBody);
  EXPECT_EQ(testing::tlsHandshakes(fake.connections(), "iaas.eu-frankfurt-1.oraclecloud.com"), 1);
}

TEST_P(SignedCallFakeCloudTest, CapacityRefusalReachesTheCallerAsApiError) {
  scenario["operations"]["LaunchInstance"]["answers"] = nlohmann::json::array({"out_of_capacity"});
  const CallOutcome refused = call(launch(R"({"availabilityDomain":"AD-1"})"));
  ASSERT_FALSE(refused.status().has_value());
  ASSERT_TRUE(refused.response() != nullptr);
  EXPECT_EQ(refused.response()->statusText, "500 Internal Server Error");
  const std::string text = refused.status().error().message();
  const std::string firstLine = text.substr(0, text.find('\n'));
  EXPECT_TRUE(firstLine.starts_with(
      "Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError. "
      "Opc request id: "))
      << firstLine;
  EXPECT_TRUE(firstLine.ends_with(". Message: Out of host capacity.")) << firstLine;
}

TEST_P(SignedCallFakeCloudTest, AForeignKeyIsRefusedByTheService) {
  scenario["keys"] = nlohmann::json::object();
  scenario["keys"][credentials.keyID().value()] =
      testing::publicKeyPem(testing::generateRsaKey(1024));
  const CallOutcome refused = call(ListInstances());
  ASSERT_FALSE(refused.status().has_value());
  EXPECT_EQ(refused.response()->statusCode, 401);
  EXPECT_NE(refused.status().error().message().find("Error Code: NotAuthenticated."),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Protocols, SignedCallFakeCloudTest, ::testing::Values("http/1.1", "h2"),
                         [](const auto& protocol) {
                           return std::string(protocol.param) == "h2" ? "Http2" : "Http1";
                         });

}  // namespace
}  // namespace oci
