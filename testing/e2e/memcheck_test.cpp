// The real binary under valgrind's memcheck through a periodic run against the fake cloud: two
// attempts that find every domain full and notify, then one that creates an instance and
// notifies, with the debug log on. No memory error, and no definite or indirect leak at the exit.
// libfaketime runs inside valgrind (it is preloaded into the program as without it), at a speed
// that leaves the slowed program its limits: 10 times, so the 60 s limit is 6 s of real time.
//
// Run alone: ctest --preset release -R Memcheck
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using Lines = std::vector<std::string>;

// What valgrind exits with when it found an error or a leak of the kinds asked for.
constexpr int kMemcheckFound = 99;

std::string wholeFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Memcheck, PeriodicAttemptsWithNotificationsHaveNoErrorsAndLeakNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a binary built with AddressSanitizer; the release and "
                  "dev builds run this test";
#endif
  if (testing::emulated()) {
    GTEST_SKIP() << "valgrind runs programs of this machine only, not one under an emulator; "
                    "the native builds run this test";
  }
  testing::EndToEndHome home;
  home.secrets.add("ntfy token", "tk_memcheckTokenSecret");
  home.settings["OCI_LAUNCHER_DEBUG"] = "1";
  home.enableNtfy("tk_memcheckTokenSecret");
  home.scenario["availability_domains"] = {"AD-1", "AD-2"};
  auto& byDomain = home.scenario["operations"]["LaunchInstance"]["by_domain"];
  byDomain["AD-1"]["default"] = "out_of_capacity";
  byDomain["AD-2"]["answers"] = {"out_of_capacity", "out_of_capacity"};
  home.options.limit = std::chrono::seconds(400);
  home.options.speedUp = 10;
  home.options.wrapper = {"/usr/bin/valgrind",
                          "--log-file=" + (home.dir / "memcheck.log"),
                          "--leak-check=full",
                          "--errors-for-leak-kinds=definite,indirect",
                          "--show-leak-kinds=definite,indirect",
                          "--error-exitcode=" + std::to_string(kMemcheckFound),
                          "--num-callers=40"};
  const testing::BinaryRun run = home.run({"-t", "1"});
  const std::string report = wholeFile(home.dir / "memcheck.log");
  EXPECT_EQ(run.exitStatus, 0) << report;
  // The report proves that memcheck ran to the end; its summary is kept in the test's output.
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << report;
  const bool noLeaks = report.find("All heap blocks were freed") != std::string::npos ||
                       (report.find("definitely lost: 0 bytes in 0 blocks") != std::string::npos &&
                        report.find("indirectly lost: 0 bytes in 0 blocks") != std::string::npos);
  EXPECT_TRUE(noLeaks) << report;
  const size_t summary = report.find("HEAP SUMMARY:");
  std::printf("%s", report.substr(summary == std::string::npos ? 0 : summary).c_str());

  Lines lines;
  for (const std::string& line : run.logLines()) {
    if (!line.starts_with("GET https://") && !line.starts_with("POST https://")) {
      lines.push_back(line);
    }
  }
  const Lines full = {"Trying domain:  AD-1",      "Domain out of capacity:  AD-1",
                      "Trying domain:  AD-2",      "Domain out of capacity:  AD-2",
                      "Failed to create instance", "NTFY notification sent successfully"};
  Lines expected = {"Starting script with 1 minutes delay."};
  expected.insert(expected.end(), full.begin(), full.end());
  expected.insert(expected.end(), full.begin(), full.end());
  expected.insert(expected.end(),
                  {"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Instance created", "NTFY notification sent successfully",
                   "Instance created successfully, exiting periodic task..."});
  EXPECT_EQ(lines, expected) << run.standardError;
}

}  // namespace
}  // namespace oci
