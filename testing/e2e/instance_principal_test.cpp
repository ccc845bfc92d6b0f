// The real binary on a (fake) OCI instance: a configuration file that names instance principals
// and no API key anywhere. The fake cloud plays the metadata service and the federation
// endpoint and checks every signature, the federation's with the instance's own certificate and
// the services' with the session key it was given.
#include <gtest/gtest.h>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kTenancy = "ocid1.tenancy.oc1..instancetenancy";
constexpr std::string_view kFallbackLine =
    "The config specified in .env is not valid, trying the default oci config";

class InstancePrincipalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // No region, user, fingerprint or key: the settings cannot sign, so the configuration file
    // decides.
    home.settings = {{"OCI_TENANCY_ID", std::string(kTenancy)},
                     {"OCI_PRIVATE_KEY_FILENAME", "/dev/null"},
                     {"OCI_SHAPE", "VM.Standard.A1.Flex"},
                     {"OCI_OCPUS", "1"},
                     {"OCI_MEMORY_IN_GBS", "6"},
                     {"OCI_SUBNET_ID", "ocid1.subnet.oc1..s"},
                     {"OCI_IMAGE_ID", "ocid1.image.oc1..i"},
                     {"OCI_AVAILABILITY_DOMAIN", "AD-1,AD-2"}};
    home.writeConfigFile("[DEFAULT]\nauthentication_type=instance_principal\n");
    home.scenario["instance_principal"] = {{"tenancy", kTenancy}, {"region", "iad"}};
  }

  // Every request to the cloud was signed, and every signature the fake checked was valid.
  void expectEverySignatureValid() const {
    for (const auto& r : home.fake.requests()) {
      if (r["operation"] == "Metadata") continue;
      EXPECT_TRUE(r["signature"]["checked"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["signature"]["valid"].get<bool>()) << r.dump();
    }
  }

  testing::EndToEndHome home;
};

TEST_F(InstancePrincipalEndToEnd, LaunchesInTheInstancesRegionWithoutAnApiKey) {
  home.scenario["operations"]["LaunchInstance"]["by_domain"]["AD-1"]["answers"] = {
      "out_of_capacity"};
  const auto result = home.run();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.logLines(),
            (Lines{std::string(kFallbackLine), "Trying domain:  AD-1",
                   "Domain out of capacity:  AD-1", "Trying domain:  AD-2", "Instance created"}))
      << result.standardError;

  const json metadata = home.requestsOf("Metadata");
  ASSERT_EQ(metadata.size(), 4u) << "read once, for both clients";
  for (const auto& r : metadata) {
    EXPECT_TRUE(r["path"].get<std::string>().starts_with("/opc/v2/")) << r["path"];
  }
  const json federation = home.requestsOf("Federation");
  ASSERT_EQ(federation.size(), 1u);
  EXPECT_EQ(federation[0]["host"], "auth.us-ashburn-1.oraclecloud.com");
  const json launches = home.requestsOf("LaunchInstance");
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1]["host"], "iaas.us-ashburn-1.oraclecloud.com");
  EXPECT_TRUE(launches[1]["signature"]["key_id"].get<std::string>().starts_with("ST$"));
  expectEverySignatureValid();
}

TEST_F(InstancePrincipalEndToEnd, AnOldInstanceAnswersOnVersion1) {
  home.scenario["instance_principal"]["v1_only"] = true;
  home.scenario["instance_principal"]["tenant_in"] = "O";
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{std::string(kFallbackLine), "Trying domain:  AD-1", "Instance created"}))
      << result.standardError;
  const json metadata = home.requestsOf("Metadata");
  ASSERT_EQ(metadata.size(), 5u) << "one refusal on version 2, then version 1";
  EXPECT_TRUE(metadata[0]["path"].get<std::string>().starts_with("/opc/v2/"));
  for (size_t i = 1; i < metadata.size(); ++i) {
    EXPECT_TRUE(metadata[i]["path"].get<std::string>().starts_with("/opc/v1/")) << metadata[i];
  }
  expectEverySignatureValid();
}

TEST_F(InstancePrincipalEndToEnd, ARefusedTokenIsRenewedAndTheCallSucceeds) {
  home.scenario["operations"]["ListInstances"]["answers"] = {
      {{"status", 401}, {"code", "NotAuthenticated"}, {"message", "Token expired."}}};
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{std::string(kFallbackLine), "Trying domain:  AD-1", "Instance created"}))
      << result.standardError;
  EXPECT_EQ(home.requestsOf("Federation").size(), 2u);
  const json listings = home.requestsOf("ListInstances");
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_NE(listings[0]["signature"]["key_id"], listings[1]["signature"]["key_id"]);
  EXPECT_EQ(listings[1]["status"], 200);
}

TEST_F(InstancePrincipalEndToEnd, AShortLivedTokenIsRenewedForALaterAttempt) {
  // A token of one minute by the binary's own (sped-up) clock is due for renewal before the
  // second attempt, one minute after the first, which finds every domain full.
  home.scenario["instance_principal"]["token_lifetime"] = 60;
  home.scenario["instance_principal"]["token_clock"] = "request";
  home.scenario["operations"]["LaunchInstance"]["answers"] = {"out_of_capacity", "out_of_capacity"};
  const auto result = home.run({"-t", "1"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  const Lines lines = result.logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Instance created successfully, exiting periodic task...")
      << result.standardError;
  const json listings = home.requestsOf("ListInstances");
  ASSERT_EQ(listings.size(), 2u) << "one census per attempt";
  EXPECT_NE(listings[0]["signature"]["key_id"], listings[1]["signature"]["key_id"]);
  EXPECT_GE(home.requestsOf("Federation").size(), 2u);
  expectEverySignatureValid();
}

TEST_F(InstancePrincipalEndToEnd, DelegationTokenGoesWithEveryServiceRequest) {
  home.dir.write("obo.token", "delegated-123\n");
  home.writeConfigFile(
      "[DEFAULT]\nauthentication_type=instance_principle_delegation_token\n"
      "delegation_token_file=" +
      (home.dir / "obo.token") + "\n");
  home.scenario["instance_principal"]["obo_token"] = "delegated-123";
  home.secrets.add("delegation token", "delegated-123");
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{std::string(kFallbackLine), "Trying domain:  AD-1", "Instance created"}))
      << result.standardError;
  expectEverySignatureValid();
}

TEST_F(InstancePrincipalEndToEnd, NotAnInstanceEndsTheAttemptAtClientBuilding) {
  home.scenario.erase("instance_principal");
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{std::string(kFallbackLine),
                   "Error creating compute client: can not create client, instance-principal "
                   "credentials: can not read http://169.254.169.254/opc/v1/instance/region from "
                   "the instance metadata service: 404 Not Found"}))
      << result.standardError;
  EXPECT_EQ(home.requestsOf("Federation").size(), 0u);
}

TEST_F(InstancePrincipalEndToEnd, ABrokenFederationAnswerDoesNotShowItsToken) {
  // A token whose JSON string holds a raw line feed: the parser refuses it while reading it.
  const std::string token = "eyJhbGciOiJSUzI1NiJ9.eyJzZWNyZXQiOiJ5ZXMifQ.c2lnbmF0dXJlLXNlY3JldA";
  home.secrets.add("security token of a broken answer", token);
  home.scenario["operations"]["Federation"]["default"] = {
      {"body", "{\"token\": \"" + token + "\n\"}"}};
  const auto result = home.run();
  const Lines lines = result.logLines();
  ASSERT_EQ(lines.size(), 2u) << result.standardError;
  EXPECT_EQ(lines[0], kFallbackLine);
  EXPECT_TRUE(lines[1].starts_with(
      "Error creating compute client: can not create client, instance-principal credentials: "
      "the federation service answered without a usable token: "))
      << lines[1];
}

}  // namespace
}  // namespace oci
