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

  // GoogleTest builds a new fixture object for each test, so scenario and settings edits made
  // through this member never carry over to the next test.
  testing::EndToEndHome home;
};

TEST_F(DiscoveryTest, ServerErrorsAreSentEightTimesThenEndTheAttempt) {
  // The scenario has to be filled in before run(), and the "default" entry answers each of the
  // eight requests with the same 500.
  home.scenario["operations"]["ListAvailabilityDomains"]["default"] = {
      {"status", 500}, {"code", "InternalError"}, {"message", "Internal error."}};
  const testing::BinaryRun result = home.run();
  // A failed discovery ends the attempt but not as a process failure, so the exit status stays 0
  // and only the log tells the two apart.
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_FALSE(result.logLines().empty()) << result.standardError;
  // Only the beginning is compared, because the request id that follows is not known in advance.
  EXPECT_TRUE(result.logLines()[0].starts_with(
      "Error listing availability domains: failed to list availability domains: Error returned "
      "by Identity Service. Http Status Code: 500. Error Code: InternalError. Opc request id: "))
      << result.standardError;

  const nlohmann::json requests = discoveryRequests();
  ASSERT_EQ(requests.size(), 8u) << result.standardError;
  // Resends are checked like the first request: each must keep the same host, method and query and
  // carry a signature the fake accepts.
  for (const auto& request : requests) {
    EXPECT_EQ(request["host"], "identity.eu-frankfurt-1.oci.oraclecloud.com");
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["query"], "compartmentId=ocid1.tenancy.oc1..t");
    EXPECT_TRUE(request["signature"]["valid"].get<bool>()) << request["signature"].dump();
  }
}

// Counterpart of the 500 case: the status decides whether a request is repeated, and a 401 ends
// the attempt after one.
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
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(discoveryRequests().size(), 0u) << result.standardError;
}

// An answer that names no domain, or more than a region has, ends the attempt as any malformed
// answer does, before any launch; a name listed twice is tried once.
TEST(DiscoveryAnswers, ListsWithoutNamesOrEndLaunchNothingAndRepeatsAreTriedOnce) {
  struct Case {
    std::string name;
    nlohmann::json answer;
    std::string line;                     // the attempt's first line
    std::vector<std::string> launchedIn;  // the domains of the launches, in order
  };
  // AD-1 to AD-17 are all distinct, so the list goes one over the limit of 16 by its length and
  // not through repeats.
  nlohmann::json seventeen = nlohmann::json::array();
  for (int i = 1; i <= 17; ++i) seventeen.push_back({{"name", "AD-" + std::to_string(i)}});
  const std::string failed =
      "Error listing availability domains: failed to list availability domains: ";
  // In the second case element 0 is valid, yet no launch is expected: one bad element rejects the
  // whole answer, and the error gives the first bad index, 1, not 2. In the last case five entries
  // shrink to AD-1 and AD-2, in order of first appearance.
  const Case cases[] = {
      {"no names",
       nlohmann::json::parse("[{},{},{}]"),
       failed + "member \"name\" of element 0 is missing, null or empty",
       {}},
      {"a null name and an empty one",
       nlohmann::json::parse(R"([{"name":"AD-1"},{"name":null},{"name":""}])"),
       failed + "member \"name\" of element 1 is missing, null or empty",
       {}},
      {"seventeen names",
       seventeen,
       failed + "the answer lists 17 availability domains, more than any region has (16)",
       {}},
      {"names repeated",
       nlohmann::json::parse(
           R"([{"name":"AD-1"},{"name":"AD-1"},{"name":"AD-2"},{"name":"AD-1"},{"name":"AD-2"}])"),
       "Trying domain:  AD-1",
       {"AD-1", "AD-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that the request and launch counts below cover this case alone.
    testing::EndToEndHome home;
    home.scenario["operations"]["ListAvailabilityDomains"]["default"] = {{"body", c.answer}};
    // Refusing each launch for capacity keeps the attempt moving through its domains; a success in
    // AD-1 would end it before AD-2 showed up.
    home.scenario["operations"]["LaunchInstance"]["default"] = "out_of_capacity";
    const testing::BinaryRun result = home.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    ASSERT_FALSE(result.logLines().empty()) << result.standardError;
    // Compared whole, unlike the service errors above, since these messages hold no request id.
    EXPECT_EQ(result.logLines()[0], c.line) << result.standardError;
    // A 200 answer is not sent again, whatever its body.
    EXPECT_EQ(home.requestsOf("ListAvailabilityDomains").size(), 1u);
    std::vector<std::string> launchedIn;
    for (const auto& launch : home.launches()) {
      // The fake records the launch body as text, so it needs a parse of its own before the domain
      // can be read.
      launchedIn.push_back(
          nlohmann::json::parse(launch["body"].get<std::string>())["availabilityDomain"]);
    }
    // Comparing vectors checks order and count together, so a third launch for a repeated name
    // would fail here.
    EXPECT_EQ(launchedIn, c.launchedIn) << result.standardError;
  }
}

}  // namespace
}  // namespace oci
