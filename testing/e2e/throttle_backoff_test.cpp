// OCI_BACKOFF_WHEN_THROTTLED in the real binary against the fake cloud, at 100 times speed:
// requests refused with 429 (the census's, or discovery's, the census's and the launch's in
// turn) make the periodic mode skip 1, 2 and 4 ticks of its grid, and the first attempt without
// a 429 puts it back on every tick.
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;

// "2025/01/31 09:42:05", as the log writes `time` (read as UTC by recordsOf).
std::string logTime(int64_t time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

// What the fake refuses with 429, one refusal per attempt, in the order the attempts meet them.
struct ThrottledCalls {
  const char* name;
  bool discovery;  // the first attempt's ListAvailabilityDomains, else a set domain
  int census;      // ListInstances refusals after it
  bool launch;     // the next attempt's LaunchInstance
};

// Names the row where a failure or CTest's list shows the parameter.
void PrintTo(const ThrottledCalls& calls, std::ostream* out) {
  *out << calls.name;
}

class ThrottleBackoffEndToEnd : public ::testing::TestWithParam<ThrottledCalls> {};

// -t 1: the attempts at 1:00, 3:00 and 6:00 each meet one 429 (each call sent once: retries
// off), so the attempts after them come at 3:00, 6:00 and 11:00; the attempt at 11:00 finds the
// one domain full, which ends the back-off, and the one at 12:00 creates the instance. About
// eight seconds of real time.
TEST_P(ThrottleBackoffEndToEnd, SkipsTicksWhileThrottledAndResumesAfter) {
  const ThrottledCalls& calls = GetParam();
  testing::EndToEndHome home;
  if (calls.discovery) {
    home.scenario["availability_domains"] = {"AD-1"};
  } else {
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
  }
  home.settings["OCI_BACKOFF_WHEN_THROTTLED"] = "true";
  home.settings["OCI_SDK_DEFAULT_RETRY_ENABLED"] = "false";
  const json throttled = {
      {"status", 429}, {"code", "TooManyRequests"}, {"message", "User-rate limit exceeded"}};
  auto& operations = home.scenario["operations"];
  if (calls.discovery) operations["ListAvailabilityDomains"]["answers"] = {throttled};
  operations["ListInstances"]["answers"] = json::array();
  for (int i = 0; i < calls.census; ++i)
    operations["ListInstances"]["answers"].push_back(throttled);
  operations["LaunchInstance"]["answers"] = json::array();
  if (calls.launch) operations["LaunchInstance"]["answers"].push_back(throttled);
  operations["LaunchInstance"]["answers"].push_back("out_of_capacity");
  home.enableNtfy("tk_throttleBackoffSecret");
  home.secrets.add("ntfy token", "tk_throttleBackoffSecret");
  home.options.speedUp = 100;
  const auto result = home.run({"-t", "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;

  const std::vector<testing::Record> records = testing::recordsOf(result.standardError);
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(records[0].text, "Starting script with 1 minutes delay.");
  const int64_t start = records[0].time;

  // Each attempt's first line: the refused discovery or census, or the domain tried.
  std::vector<int64_t> attempts;
  std::vector<std::string> decisions;
  for (const testing::Record& r : records) {
    if (r.text.starts_with("Error listing availability domains: ") ||
        r.text.starts_with("Error listing instances: ") || r.text.starts_with("Trying domain: ")) {
      attempts.push_back(r.time - start);
    }
    if (r.text.starts_with("Throttled by OCI") || r.text.starts_with("No longer throttled")) {
      decisions.push_back(r.text);
    }
  }
  // An attempt's first line comes after its first call, which at this speed takes a few of the
  // program's seconds (the first one, with its TLS handshakes, more; under an emulator some 20):
  // within its minute, before the next tick.
  const int64_t minutes[] = {1, 3, 6, 11, 12};
  ASSERT_EQ(attempts.size(), std::size(minutes)) << result.standardError;
  for (size_t k = 0; k < attempts.size(); ++k) {
    EXPECT_GE(attempts[k], minutes[k] * 60) << k << "\n" << result.standardError;
    EXPECT_LT(attempts[k], minutes[k] * 60 + 60) << k << "\n" << result.standardError;
  }

  ASSERT_EQ(decisions.size(), 4u) << result.standardError;
  const auto announces = [&](const std::string& line, std::string_view format, int64_t minute) {
    for (int64_t late : {0, 1}) {
      char expected[128];
      std::snprintf(expected, sizeof expected, std::string(format).c_str(),
                    logTime(start + minute * 60 + late).c_str());
      if (line == expected) return true;
    }
    return false;
  };
  EXPECT_TRUE(announces(decisions[0],
                        "Throttled by OCI (HTTP 429): next attempt at %s, 1 ticks skipped", 3))
      << decisions[0];
  EXPECT_TRUE(announces(decisions[1],
                        "Throttled by OCI (HTTP 429): next attempt at %s, 2 ticks skipped", 6))
      << decisions[1];
  EXPECT_TRUE(announces(decisions[2],
                        "Throttled by OCI (HTTP 429): next attempt at %s, 4 ticks skipped", 11))
      << decisions[2];
  EXPECT_TRUE(
      announces(decisions[3], "No longer throttled: next attempt at %s, back on every tick", 12))
      << decisions[3];

  // No call is sent after a refused one in the same attempt.
  const size_t attemptsPastDiscovery = calls.discovery ? 4 : 5;
  EXPECT_EQ(home.requestsOf("ListAvailabilityDomains").size(), calls.discovery ? 5u : 0u);
  EXPECT_EQ(home.requestsOf("ListInstances").size(), attemptsPastDiscovery);
  EXPECT_EQ(home.launches().size(), attemptsPastDiscovery - calls.census);
  // Throttling started, the failure notice of the full domain, throttling ended, the success.
  const json notes = home.notifications();
  ASSERT_EQ(notes.size(), 4u) << notes.dump(1);
  const std::string titles[] = {"## \xF0\x9F\x9A\xA6 OCI Launcher Throttled\n",
                                "## \xE2\x9D\x8C OCI Instance Creation Failed\n",
                                "## \xF0\x9F\x9A\xA6 OCI Launcher No Longer Throttled\n",
                                "## \xE2\x9C\x85 OCI Instance Created Successfully!\n"};
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string body = notes[i]["body"];
    EXPECT_TRUE(body.starts_with(titles[i])) << i << ": " << body;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ThrottleBackoffEndToEnd,
    ::testing::Values(ThrottledCalls{"Census", false, 3, false},
                      ThrottledCalls{"DiscoveryThenCensusThenLaunch", true, 1, true}),
    [](const ::testing::TestParamInfo<ThrottledCalls>& row) { return row.param.name; });

}  // namespace
}  // namespace oci
