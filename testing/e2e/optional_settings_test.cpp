// The real binary against the fake cloud with the settings that change what goes out: a public
// IP address at launch (the body the fake receives, byte for byte), no failure notices, and the
// heartbeat of the periodic mode (the messages the fake ntfy server receives, their text and
// when they come, a failure notice carrying a heartbeat due with it, over hours of the program's
// time under libfaketime).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kNtfyToken = "tk_optionalSettingsSecret";

constexpr std::string_view kSuccessBody =
    "## \xE2\x9C\x85 OCI Instance Created Successfully!\n\n**Status**: Running\n"
    "**Region**: eu-frankfurt-1\n**Shape**: VM.Standard.A1.Flex\n\n**Specifications:**\n"
    "- OCPUs: 4.0\n- Memory: 24.0 GB";
constexpr std::string_view kFailureTitle = "## \xE2\x9D\x8C OCI Instance Creation Failed\n";
constexpr std::string_view kHeartbeatTitle = "## \xE2\x8F\xB3 OCI Launcher Still Trying\n";

// "2025/01/31 09:42:05", as the log writes `time` (read as UTC by recordsOf).
std::string logTime(int64_t time) {
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

// A header's value, its name in any letter case (HTTP/2 sends lower case); "" when missing.
std::string header(const json& request, std::string_view name) {
  for (const auto& h : request["headers"]) {
    const std::string got = h[0];
    if (got.size() == name.size() &&
        std::equal(got.begin(), got.end(), name.begin(), [](unsigned char a, unsigned char b) {
          return std::tolower(a) == std::tolower(b);
        })) {
      return h[1];
    }
  }
  return "";
}

class OptionalSettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.settings["OCI_SSH_PUBLIC_KEY"] = "ssh-ed25519 AAAAC3Nz me@host";
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
  }

  testing::EndToEndHome home;
};

// The launch body the service receives, with and without the setting: the same bytes but for
// the one literal. Only the display name depends on the binary's clock.
TEST_F(OptionalSettingsEndToEnd, PublicIpTurnsAssignPublicIpAndNothingElse) {
  const auto expectedBody = [](std::string_view publicIp, const std::string& name) {
    return std::string(
               R"({"agentConfig":{"isManagementDisabled":false,"isMonitoringDisabled":false,)"
               R"("pluginsConfig":[{"desiredState":"ENABLED","name":"Compute Instance Monitoring"}]},)"
               R"("availabilityConfig":{"recoveryAction":"RESTORE_INSTANCE"},"availabilityDomain":"AD-1",)"
               R"("compartmentId":"ocid1.tenancy.oc1..t","createVnicDetails":{"assignPrivateDnsRecord":true,)"
               R"("assignPublicIp":)") +
           std::string(publicIp) +
           R"(,"subnetId":"ocid1.subnet.oc1..s"},"definedTags":{},"displayName":")" + name +
           R"(","freeformTags":{},"instanceOptions":{"areLegacyImdsEndpointsDisabled":false},)"
           R"("metadata":{"ssh_authorized_keys":"ssh-ed25519 AAAAC3Nz me@host"},)"
           R"("shape":"VM.Standard.A1.Flex","shapeConfig":{"memoryInGBs":24,"ocpus":4},)"
           R"("sourceDetails":{"imageId":"ocid1.image.oc1..i","sourceType":"image"}})";
  };
  struct Case {
    std::optional<std::string> setting;  // OCI_ASSIGN_PUBLIC_IP, or none
    std::string_view publicIp;
  };
  const Case cases[] = {
      {std::nullopt, "false"},
      {"false", "false"},
      {"true", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting.value_or("unset"));
    home.fake.reset();
    if (c.setting) home.settings["OCI_ASSIGN_PUBLIC_IP"] = *c.setting;
    const auto result = home.run();
    EXPECT_EQ(result.logLines(), (Lines{"Trying domain:  AD-1", "Instance created"}))
        << result.standardError;
    ASSERT_EQ(home.launches().size(), 1u);
    const std::string body = home.launches()[0]["body"];
    const std::string name = json::parse(body)["displayName"];
    EXPECT_EQ(body, expectedBody(c.publicIp, name));
  }
}

// -t 1: the first attempt finds the one domain full and tells nobody; the second creates the
// instance, and that is told.
TEST_F(OptionalSettingsEndToEnd, NoFailureNoticeButTheSuccessNotice) {
  home.scenario["operations"]["LaunchInstance"]["answers"] = {"out_of_capacity"};
  home.enableNtfy(kNtfyToken);
  home.settings["NTFY_NOTIFY_FAILURES"] = "false";
  const auto result = home.run({"-t", "1"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.logLines(), (Lines{"Starting script with 1 minutes delay.",
                                      "Trying domain:  AD-1", "Domain out of capacity:  AD-1",
                                      "Failed to create instance", "Trying domain:  AD-1",
                                      "Instance created", "NTFY notification sent successfully",
                                      "Instance created successfully, exiting periodic task..."}))
      << result.standardError;
  EXPECT_EQ(home.launches().size(), 2u);
  ASSERT_EQ(home.notifications().size(), 1u);
  EXPECT_EQ(home.notifications()[0]["body"], kSuccessBody);
}

// -t 20 with a heartbeat every hour, at 100 times speed (3 h 20 min of the program's time in
// about two minutes; the 30 s connection limit is then 0.3 s, ample on loopback). Attempts at
// 0:20 … 1:40 find the domain full; the one at 1:00 finds a heartbeat due as well, and its
// failure notice carries the heartbeat's facts instead of a second message. The attempt at 2:00
// meets the census limit, those at 2:20 and 2:40 find the domain full, the census request at
// 3:00 is refused with 429, and the attempt at 3:20 creates the instance. Heartbeats of their
// own follow the attempts at 2:00 and 3:00, none comes at the start or after the success, and
// each says what it should, the 429 with its status and code.
TEST_F(OptionalSettingsEndToEnd, HeartbeatEveryHourUntilTheInstanceExists) {
  if (testing::emulated()) {
    GTEST_SKIP() << "hours of the program's clock take minutes under the emulator; the heartbeat's "
                    "timing is the same code on every machine, and the native builds run this test";
  }
  json full = json::array();
  for (int i = 0; i < 7; ++i) full.push_back("out_of_capacity");
  home.scenario["operations"]["LaunchInstance"]["answers"] = full;
  json census = json::array();
  for (int i = 0; i < 5; ++i) census.push_back(json::object());  // the fake's own: none yet
  const json running = {{"id", "ocid1.instance.oc1..w"},
                        {"displayName", "web"},
                        {"shape", "VM.Standard.A1.Flex"},
                        {"lifecycleState", "RUNNING"}};
  census.push_back({{"body", json::array({running})}});
  census.push_back(json::object());
  census.push_back(json::object());
  census.push_back({{"status", 429},
                    {"code", "TooManyRequests"},
                    {"message", "Too many requests for the user"}});
  home.scenario["operations"]["ListInstances"]["answers"] = census;

  home.enableNtfy(kNtfyToken);
  home.settings["NTFY_HEARTBEAT_HOURS"] = "1";
  home.options.speedUp = 100;
  home.options.limit = std::chrono::seconds(420);
  const auto result = home.run({"-t", "20"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;

  const std::vector<testing::Record> records = testing::recordsOf(result.standardError);
  ASSERT_FALSE(records.empty());
  ASSERT_EQ(records[0].text, "Starting script with 20 minutes delay.");
  const int64_t start = records[0].time;

  // The heartbeat lines, and where the log shows them.
  std::vector<testing::Record> beats;
  for (const testing::Record& r : records) {
    if (r.text.starts_with("Still trying after ")) beats.push_back(r);
  }
  ASSERT_EQ(beats.size(), 3u) << result.standardError;
  // The heartbeat takes its start a moment before the start line is written, so it may show
  // the second before.
  const std::string since = beats[1].text.substr(beats[1].text.find(" since ") + 7);
  EXPECT_TRUE(since == logTime(start) || since == logTime(start - 1)) << since;
  EXPECT_EQ(beats[0].text, "Still trying after 3 attempts since " + since +
                               " (added to the failure notification)");
  EXPECT_EQ(beats[1].text, "Still trying after 6 attempts since " + since);
  EXPECT_EQ(beats[2].text, "Still trying after 9 attempts since " + since);
  // Each after the attempt on its hour (it and its pauses last well under 20 minutes), before
  // the next attempt.
  for (size_t k = 0; k < beats.size(); ++k) {
    const int64_t hour = start + 3600 * static_cast<int64_t>(k + 1);
    EXPECT_GE(beats[k].time, hour) << k;
    EXPECT_LT(beats[k].time, hour + 1200) << k;
  }

  // What the ntfy server got, in order: three failure notices (the third with the heartbeat's
  // facts), two more, a heartbeat (the census attempt notifies nothing), two failure notices, a
  // heartbeat (nor does the refused census request), the success notice.
  const json notes = home.notifications();
  ASSERT_EQ(notes.size(), 10u) << notes.dump(1);
  const std::string kinds[] = {"failure",   "failure", "failure", "failure",   "failure",
                               "heartbeat", "failure", "failure", "heartbeat", "success"};
  for (size_t i = 0; i < notes.size(); ++i) {
    const std::string body = notes[i]["body"];
    const std::string& kind = kinds[i];
    SCOPED_TRACE("message " + std::to_string(i) + ": " + kind);
    if (kind == "failure") {
      EXPECT_TRUE(body.starts_with(kFailureTitle)) << body;
      EXPECT_EQ(header(notes[i], "Priority"), "3");
      EXPECT_EQ(header(notes[i], "Tags"), "cloud,oci");
    } else if (kind == "heartbeat") {
      EXPECT_TRUE(body.starts_with(kHeartbeatTitle)) << body;
      EXPECT_EQ(header(notes[i], "Priority"), "1");
      EXPECT_EQ(header(notes[i], "Tags"), "cloud,oci,heartbeat");
    } else {
      EXPECT_EQ(body, kSuccessBody);
    }
  }
  const std::string tail =
      "**Region**: eu-frankfurt-1\n**Shape**: VM.Standard.A1.Flex\n\n**Specifications:**\n"
      "- OCPUs: 4.0\n- Memory: 24.0 GB";
  const std::string failure = std::string(kFailureTitle) + "\n**Status**: Running\n" + tail;
  EXPECT_EQ(notes[1]["body"], failure);
  EXPECT_EQ(notes[2]["body"],
            failure + "\n\n**Attempts**: 3 since " + since +
                "\n**Last attempt**: out of host capacity in every availability domain");
  EXPECT_EQ(notes[5]["body"],
            std::string(kHeartbeatTitle) + "\n**Attempts**: 6 since " + since +
                "\n**Last attempt**: instance limit reached (OCI_MAX_INSTANCES), nothing "
                "launched\n" +
                tail);
  EXPECT_EQ(notes[8]["body"],
            std::string(kHeartbeatTitle) + "\n**Attempts**: 9 since " + since +
                "\n**Last attempt**: another error listing instances: HTTP 429 Too Many Requests "
                "(TooManyRequests)\n" +
                tail);
  EXPECT_EQ(home.launches().size(), 8u);
}

}  // namespace
}  // namespace oci
