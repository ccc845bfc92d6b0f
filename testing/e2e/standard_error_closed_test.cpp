// The real binary in periodic mode when whatever reads its standard error goes away (a pager or
// tee that ended): the log lines after it are lost, the launcher is not. -t 1 under libfaketime
// at 20 times speed, a tick every 3 s of real time.
#include <gtest/gtest.h>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

TEST(StandardErrorClosed, TheLauncherGoesOnAndEndsWithItsLaunch) {
  testing::EndToEndHome home;
  home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
  // The first tick's launch finds the domain full; the next tick's is created.
  home.scenario["operations"]["LaunchInstance"]["answers"] = {"out_of_capacity"};
  const auto running = home.start({"-t", "1"});
  ASSERT_TRUE(running->waitFor([](const std::string& text) { return text.contains('\n'); },
                               std::chrono::seconds(20)))
      << running->standardError();
  running->closeStandardError();
  const testing::BinaryRun result = running->finish();

  EXPECT_EQ(result.exitStatus, 0) << "ended by a signal or killed at the limit";
  ASSERT_EQ(home.launches().size(), 2u);
  for (const auto& launch : home.launches()) {
    EXPECT_EQ(nlohmann::json::parse(launch["body"].get<std::string>())["availabilityDomain"],
              "AD-1");
  }
}

}  // namespace
}  // namespace oci
