// The Always Free guard (OCI_ALWAYS_FREE_ONLY) in the real binary against the fake cloud: the
// launch request is sent or not by what the tenancy already runs, as the census lists it, and
// the guard's own line says why.
#include <gtest/gtest.h>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

json a1Instance(std::string_view name, double ocpus, double memory) {
  return {{"id", "ocid1.instance.oc1.." + std::string(name)},
          {"displayName", name},
          {"shape", "VM.Standard.A1.Flex"},
          {"lifecycleState", "RUNNING"},
          {"shapeConfig", {{"ocpus", ocpus}, {"memoryInGBs", memory}, {"vcpus", ocpus * 2}}}};
}

class AlwaysFreeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
    home.settings["OCI_MAX_INSTANCES"] = "3";
    home.settings["OCI_OCPUS"] = "1";
    home.settings["OCI_MEMORY_IN_GBS"] = "6";
    home.enableNtfy();
  }

  testing::EndToEndHome home;
};

// Two A1 instances of 1 OCPU and 6 GB hold the whole allowance: with the guard, no launch
// request goes and one notification says why; without it, the launch goes as it always did.
TEST_F(AlwaysFreeEndToEnd, ATenancyUsingTheAllowanceGetsNoLaunch) {
  home.scenario["instances"] = {a1Instance("web", 1, 6), a1Instance("db", 1, 6)};
  home.settings["OCI_ALWAYS_FREE_ONLY"] = "true";
  const auto guarded = home.run();
  EXPECT_EQ(guarded.exitStatus, 0);
  EXPECT_EQ(guarded.logLines(),
            (Lines{"Always Free guard: launch withheld: 2 of 2 A1 OCPUs and 12 of 12 GB already in "
                   "use by [web db]; this launch asks for 1 OCPUs and 6 GB",
                   "NTFY notification sent successfully"}))
      << guarded.standardError;
  EXPECT_EQ(home.requestsOf("LaunchInstance").size(), 0u);
  ASSERT_EQ(home.notifications().size(), 1u);
  EXPECT_TRUE(home.notifications()[0]["body"].get<std::string>().starts_with(
      "## \xE2\x9B\x94 OCI Launch Withheld (Always Free)\n\n"
      "Always Free guard: launch withheld: 2 of 2 A1 OCPUs"));

  home.fake.reset();
  home.settings.erase("OCI_ALWAYS_FREE_ONLY");
  const auto unguarded = home.run();
  EXPECT_EQ(unguarded.logLines(), (Lines{"Trying domain:  AD-1", "Instance created",
                                         "NTFY notification sent successfully"}))
      << unguarded.standardError;
  EXPECT_EQ(home.requestsOf("LaunchInstance").size(), 1u);
}

// 4 OCPUs and 24 GB, the allowance before June 2026, pass today's alone. An instance whose
// size the listing does not give is not counted, and a launch that fits still goes.
TEST_F(AlwaysFreeEndToEnd, TheOldSizeIsWithheldAndAnUnknownSizeDoesNotStopALaunch) {
  json unsized = a1Instance("odd", 1, 6);
  unsized["shapeConfig"] = "unknown";
  home.scenario["instances"] = {unsized};
  home.settings["OCI_ALWAYS_FREE_ONLY"] = "true";
  home.settings["OCI_OCPUS"] = "4";
  home.settings["OCI_MEMORY_IN_GBS"] = "24";
  const auto old = home.run();
  EXPECT_EQ(
      old.logLines(),
      (Lines{"Always Free guard: the listing gives no size for [odd], so they are not counted",
             "Always Free guard: launch withheld: 0 of 2 A1 OCPUs and 0 of 12 GB already in "
             "use by [odd]; this launch asks for 4 OCPUs and 24 GB",
             "NTFY notification sent successfully"}))
      << old.standardError;
  EXPECT_EQ(home.requestsOf("LaunchInstance").size(), 0u);

  home.fake.reset();
  home.settings["OCI_OCPUS"] = "2";
  home.settings["OCI_MEMORY_IN_GBS"] = "12";
  home.settings["OCI_BOOT_VOLUME_SIZE_IN_GBS"] = "100";
  const auto fitting = home.run();
  EXPECT_EQ(
      fitting.logLines(),
      (Lines{"Always Free guard: the listing gives no size for [odd], so they are not counted",
             "Always Free guard: 0 of 2 A1 OCPUs and 0 of 12 GB in use; this launch asks for "
             "2 OCPUs and 12 GB and a 100 GB boot volume of the 200 GB block storage (other "
             "volumes are not seen)",
             "Trying domain:  AD-1", "Instance created", "NTFY notification sent successfully"}))
      << fitting.standardError;
  EXPECT_EQ(home.requestsOf("LaunchInstance").size(), 1u);
}

}  // namespace
}  // namespace oci
