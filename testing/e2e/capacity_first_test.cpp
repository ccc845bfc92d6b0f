// OCI_CHECK_CAPACITY_FIRST, the real binary against the fake cloud: a domain whose capacity report
// says it has no room, or no hardware, receives no launch request; a report that cannot be read
// leaves the launch as it is.
#include <gtest/gtest.h>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kReport = "CreateComputeCapacityReport";

class CapacityFirstEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1,AD-2,AD-3";
    home.settings["OCI_CHECK_CAPACITY_FIRST"] = "true";
    home.scenario["capacity"]["AD-1"] = {{"status", "OUT_OF_HOST_CAPACITY"}};
    home.scenario["capacity"]["AD-2"] = {{"status", "HARDWARE_NOT_SUPPORTED"}};
  }

  // The domains of the requests of `operation`, in order.
  std::vector<std::string> domainsOf(std::string_view operation) const {
    std::vector<std::string> domains;
    for (const auto& r : home.requestsOf(operation)) {
      domains.push_back(json::parse(r["body"].get<std::string>())["availabilityDomain"]);
    }
    return domains;
  }

  testing::EndToEndHome home;
};

TEST_F(CapacityFirstEndToEnd, OnlyTheFirstDomainReportedAvailableGetsALaunch) {
  const auto result = home.run();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.logLines(),
            (Lines{"Skipping domain AD-1: capacity report says OUT_OF_HOST_CAPACITY",
                   "Skipping domain AD-2: capacity report says HARDWARE_NOT_SUPPORTED",
                   "Trying domain:  AD-3", "Instance created"}))
      << result.standardError;
  EXPECT_EQ(domainsOf(kReport), (std::vector<std::string>{"AD-1", "AD-2", "AD-3"}));
  EXPECT_EQ(domainsOf("LaunchInstance"), (std::vector<std::string>{"AD-3"}));
  for (const auto& r : home.requestsOf(kReport)) EXPECT_TRUE(r["signature"]["valid"].get<bool>());

  // Without the setting the same cloud is asked no report, and its launches say what the reports
  // said: the full domain refuses for capacity, the other for the shape.
  home.fake.reset();
  home.settings.erase("OCI_CHECK_CAPACITY_FIRST");
  const auto without = home.run();
  EXPECT_EQ(without.logLines(),
            (Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Something went wrong in domain AD-2: 400 Bad Request"}))
      << without.standardError;
  EXPECT_TRUE(home.requestsOf(kReport).empty());
}

TEST_F(CapacityFirstEndToEnd, EveryDomainPassedOverOrFullEndsAsEveryDomainFull) {
  home.scenario["capacity"]["AD-3"] = {{"status", "OUT_OF_HOST_CAPACITY"}};
  home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1,AD-3,AD-4";
  home.scenario["operations"]["LaunchInstance"]["by_domain"]["AD-4"]["default"] = "out_of_capacity";
  home.enableNtfy();
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{"Skipping domain AD-1: capacity report says OUT_OF_HOST_CAPACITY",
                   "Skipping domain AD-3: capacity report says OUT_OF_HOST_CAPACITY",
                   "Trying domain:  AD-4", "Domain out of capacity:  AD-4",
                   "Failed to create instance", "NTFY notification sent successfully"}))
      << result.standardError;
  EXPECT_EQ(domainsOf("LaunchInstance"), (std::vector<std::string>{"AD-4"}));
  ASSERT_EQ(home.notifications().size(), 1u);
  EXPECT_TRUE(home.notifications()[0]["body"].get<std::string>().starts_with(
      "## \xE2\x9D\x8C OCI Instance Creation Failed\n"));
}

// A report that fails for any reason, or says nothing the walk knows, never withholds a launch.
TEST_F(CapacityFirstEndToEnd, AReportThatCannotBeReadLaunchesAsUsual) {
  const json answers[] = {
      {{"status", 404}, {"code", "NotAuthorizedOrNotFound"}, {"message", "no"}},
      {{"status", 500}, {"code", "InternalError"}, {"message", "Out of host capacity."}},
      {{"body", "{\"shapeAvailabilities\":"}},
      {{"body", {{"shapeAvailabilities", json::array()}}}},
      {{"body", {{"shapeAvailabilities", {{{"availabilityStatus", "UNKNOWN_ENUM_VALUE"}}}}}}},
      // Past the values one answer may hold: refused before anything is built.
      {{"huge_body", 1 << 20}, {"huge_shape", "members"}},
      {{"drop", true}},
  };
  home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
  for (const json& answer : answers) {
    SCOPED_TRACE(answer.dump());
    home.fake.reset();
    home.scenario["operations"][std::string(kReport)]["default"] = answer;
    home.scenario["capacity"].erase("AD-1");
    const auto result = home.run();
    EXPECT_EQ(result.logLines(), (Lines{"Trying domain:  AD-1", "Instance created"}))
        << result.standardError;
    EXPECT_EQ(domainsOf("LaunchInstance"), (std::vector<std::string>{"AD-1"}));
  }
}

}  // namespace
}  // namespace oci
