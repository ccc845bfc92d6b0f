// OCI_WAIT_FOR_RUNNING end to end: the real binary follows the instance it created through the
// fake cloud's scripted lives (testing/fakeoci/README.md, "Launched instances") until it runs,
// is terminated or the wait's bound passes, and tells the user how to reach it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

constexpr std::string_view kImageId = "ocid1.image.oc1..i";
constexpr std::string_view kRunningTitle = "## \xE2\x9C\x85 OCI Instance Running\n\n";
constexpr std::string_view kFailureTitle = "## \xE2\x9D\x8C OCI Instance Creation Failed\n\n";
constexpr std::string_view kSent = "NTFY notification sent successfully";

std::string bodyOf(const json& request) {
  return request["body"].get<std::string>();
}

// The id of the instance the binary read, from the path of its first GetInstance: the fake
// answers 404 to any id it did not launch, so only the launched instance's reads succeed.
std::string readInstanceId(const testing::EndToEndHome& home) {
  const std::string path = home.requestsOf("GetInstance").at(0)["path"];
  return path.substr(path.rfind('/') + 1);
}

// The display name the binary gave its nth launch (0 first).
std::string launchedName(const testing::EndToEndHome& home, size_t n) {
  return json::parse(bodyOf(home.launches().at(n)))["displayName"];
}

// The request's Date header as seconds since 1970: the binary's own clock, sped up or not.
std::time_t dateOf(const json& request) {
  for (const auto& h : request["headers"]) {
    std::string name = h[0];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "date") continue;
    std::tm tm{};
    const std::string value = h[1];
    if (strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm) == nullptr) return -1;
    return timegm(&tm);
  }
  return -1;
}

class FollowLaunchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1";
    home.settings["OCI_WAIT_FOR_RUNNING"] = "true";
    home.enableNtfy();
  }

  void setImage(std::string_view operatingSystem, std::string_view version) {
    home.scenario["images"][std::string(kImageId)] = {{"displayName", "image"},
                                                      {"operatingSystem", operatingSystem},
                                                      {"operatingSystemVersion", version},
                                                      {"lifecycleState", "AVAILABLE"}};
  }

  testing::EndToEndHome home;
};

// PROVISIONING, then RUNNING: a line per state, the running line with the VNIC's addresses and
// a second notice on every channel with the login its image calls for, or how to get a public IP.
TEST_F(FollowLaunchEndToEnd, RunningInstanceIsDescribedWithItsLogin) {
  struct Case {
    std::string name;
    std::string operatingSystem;
    bool publicIp;
    std::string publicIpText;  // as the line and the notice give it
    std::string login;         // the notice's last paragraph
  };
  const Case cases[] = {
      {"ubuntu", "Canonical Ubuntu", true, "203.0.113.10", "ssh ubuntu@203.0.113.10"},
      {"oracle linux", "Oracle Linux", true, "203.0.113.10", "ssh opc@203.0.113.10"},
      {"other", "Windows", true, "203.0.113.10",
       "The login user of Windows is unknown here: the image's documentation gives it.\n"
       "ssh <user>@203.0.113.10"},
      {"no public IP", "Canonical Ubuntu", false, "none",
       "The instance has no public IP. Set OCI_ASSIGN_PUBLIC_IP=true for the next launch, or in "
       "the console open the instance's VNIC, IPv4 addresses, Edit, and add an ephemeral public "
       "IP."},
  };
  home.enableTelegram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.fake.reset();
    setImage(c.operatingSystem, "24.04");
    home.settings["OCI_ASSIGN_PUBLIC_IP"] = c.publicIp ? "true" : "false";
    const auto result = home.run();
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string name = launchedName(home, 0);
    const std::string running = "Instance " + name +
                                " is running in AD-1: VM.Standard.A1.Flex "
                                "with 4.0 OCPUs and 24.0 GB, public IP " +
                                c.publicIpText + ", private IP 10.0.0.2";
    EXPECT_EQ(result.logLines(),
              (Lines{"Trying domain:  AD-1", "Instance created", std::string(kSent),
                     "Telegram notification sent successfully",
                     "Instance " + name + " is PROVISIONING", "Instance " + name + " is RUNNING",
                     running, std::string(kSent), "Telegram notification sent successfully"}))
        << result.standardError;

    // Only the instance the launch created is read, by its id.
    const std::string id = readInstanceId(home);
    EXPECT_TRUE(id.starts_with("ocid1.instance.")) << id;
    const json reads = home.requestsOf("GetInstance");
    ASSERT_EQ(reads.size(), 2u);
    for (const auto& read : reads) EXPECT_EQ(read["path"], "/20160918/instances/" + id);
    ASSERT_EQ(home.requestsOf("ListVnicAttachments").size(), 1u);
    EXPECT_TRUE(home.requestsOf("ListVnicAttachments")[0]["query"].get<std::string>().contains(
        "instanceId=" + id));
    EXPECT_EQ(home.requestsOf("GetVnic").size(), 1u);
    // Without a public IP there is no login line, so the image is not read.
    EXPECT_EQ(home.requestsOf("GetImage").size(), c.publicIp ? 1u : 0u);
    for (const auto& r : home.fake.requests()) {
      if (r["host"].get<std::string>().ends_with(".oraclecloud.com")) {
        EXPECT_TRUE(r["signature"]["valid"].get<bool>()) << r["operation"];
      }
    }

    const std::string notice = std::string(kRunningTitle) + "**Instance**: " + name +
                               "\n**Domain**: AD-1\n**Shape**: VM.Standard.A1.Flex\n\n"
                               "**Specifications:**\n- OCPUs: 4.0\n- Memory: 24.0 GB\n\n"
                               "**Public IP**: " +
                               c.publicIpText + "\n**Private IP**: 10.0.0.2\n\n" + c.login;
    ASSERT_EQ(home.notifications().size(), 2u);
    EXPECT_EQ(bodyOf(home.notifications()[1]), notice);
    const json telegram = home.requestsOf("TelegramSendMessage");
    ASSERT_EQ(telegram.size(), 2u);
    const std::string text = json::parse(bodyOf(telegram[1]))["text"];
    EXPECT_NE(text.find(c.login), std::string::npos) << text;
    EXPECT_NE(text.find("Private IP: 10.0.0.2"), std::string::npos) << text;
  }
}

TEST_F(FollowLaunchEndToEnd, WithoutTheSettingTheLaunchIsNotFollowed) {
  home.settings.erase("OCI_WAIT_FOR_RUNNING");
  const auto result = home.run();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Instance created", std::string(kSent)}))
      << result.standardError;
  for (const char* operation : {"GetInstance", "ListVnicAttachments", "GetVnic", "GetImage"}) {
    EXPECT_EQ(home.requestsOf(operation).size(), 0u) << operation;
  }
  EXPECT_EQ(home.notifications().size(), 1u);
}

// The periodic mode: OCI terminates the first instance after accepting it, so that attempt
// failed and the next tick launches again (the census no longer counts the terminated one).
// The user hears of the termination even with failures not notified: they were told of a
// success.
TEST_F(FollowLaunchEndToEnd, TerminatedAfterLaunchLeadsToAnotherLaunchAtTheNextTick) {
  home.scenario["instance_lives"] = {{"PROVISIONING", "TERMINATING", "TERMINATED"}};
  home.settings["NTFY_NOTIFY_FAILURES"] = "false";
  home.options.limit = std::chrono::seconds(120);
  const auto result = home.run({"-t", "1"});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_EQ(home.launches().size(), 2u) << result.standardError;
  const std::string first = launchedName(home, 0);
  const std::string second = launchedName(home, 1);
  const std::string firstId = readInstanceId(home);
  const Lines lines = result.logLines();
  const Lines expected = {
      "Starting script with 1 minutes delay.",
      "Trying domain:  AD-1",
      "Instance created",
      std::string(kSent),
      "Instance " + first + " is PROVISIONING",
      "Instance " + first + " is TERMINATING",
      "Instance " + first + " (" + firstId +
          ") is TERMINATING: OCI ended it after accepting the "
          "launch",
      std::string(kSent),
      "Trying domain:  AD-1",
      "Instance created",
      std::string(kSent),
      "Instance " + second + " is PROVISIONING",
      "Instance " + second + " is RUNNING",
      "Instance " + second +
          " is running in AD-1: VM.Standard.A1.Flex with 4.0 OCPUs and 24.0 "
          "GB, public IP none, private IP 10.0.0.3",
      std::string(kSent),
      "Instance created successfully, exiting periodic task...",
  };
  EXPECT_EQ(lines, expected) << result.standardError;
  ASSERT_EQ(home.notifications().size(), 4u);
  const std::string terminated = bodyOf(home.notifications()[1]);
  EXPECT_TRUE(terminated.starts_with(kFailureTitle)) << terminated;
  EXPECT_TRUE(terminated.ends_with("The instance " + firstId +
                                   " was accepted and then terminated after the launch "
                                   "(TERMINATING)."))
      << terminated;
  EXPECT_TRUE(bodyOf(home.notifications()[3]).starts_with(kRunningTitle));
}

TEST_F(FollowLaunchEndToEnd, TerminatedAfterLaunchMakesASingleAttemptFail) {
  home.scenario["instance_life"] = {"PROVISIONING", "TERMINATED"};
  const auto result = home.run();
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  const std::string name = launchedName(home, 0);
  const std::string id = readInstanceId(home);
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Instance created", std::string(kSent),
                   "Instance " + name + " is PROVISIONING", "Instance " + name + " is TERMINATED",
                   "Instance " + name + " (" + id +
                       ") is TERMINATED: OCI ended it after accepting the launch",
                   std::string(kSent)}))
      << result.standardError;
  EXPECT_EQ(home.launches().size(), 1u);
}

// At 100 times speed: an instance that never leaves PROVISIONING, or whose reads are always
// refused, is read every 10 s for 15 minutes of the binary's clock; then it counts as created
// with its state unknown, and the run ends as a success.
TEST_F(FollowLaunchEndToEnd, StateThatNeverSettlesEndsAfterFifteenMinutes) {
  struct Case {
    std::string name;
    json life;
    json reads;        // GetInstance's script
    std::string seen;  // the beginning of the one line the reads gave, after the name
    std::string last;  // what the unknown line gives as last seen
  };
  const Case cases[] = {
      {"provisioning", {"PROVISIONING"}, nullptr, "is PROVISIONING", "PROVISIONING"},
      // Each refusal carries its own request id: still one line for them all.
      {"reads refused",
       {"PROVISIONING", "RUNNING"},
       {{"default",
         {{"status", 404},
          {"code", "NotAuthorizedOrNotFound"},
          {"message", "Authorization failed or requested resource not found."}}}},
       ": Error returned by Compute Service. Http Status Code: 404. Error Code: "
       "NotAuthorizedOrNotFound. ",
       "404 Not Found (NotAuthorizedOrNotFound)"},
  };
  home.options.speedUp = 100;
  home.options.limit = std::chrono::seconds(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.fake.reset();
    home.scenario["instance_life"] = c.life;
    home.scenario["operations"] = json::object();
    if (!c.reads.is_null()) home.scenario["operations"]["GetInstance"] = c.reads;
    const auto result = home.run();
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string name = launchedName(home, 0);
    const std::string id = readInstanceId(home);
    const Lines lines = result.logLines();
    ASSERT_GE(lines.size(), 6u) << result.standardError;
    EXPECT_EQ(lines[2], kSent);
    const std::string about =
        c.reads.is_null() ? "Instance " + name + " " : "Error reading instance " + name;
    EXPECT_TRUE(lines[3].starts_with(about + c.seen)) << lines[3];
    EXPECT_EQ(std::ranges::count_if(
                  lines, [&](const std::string& line) { return line.starts_with(about + c.seen); }),
              1)
        << result.standardError;
    EXPECT_EQ(lines[lines.size() - 2],
              "Instance " + name + " (" + id +
                  ") exists but its state is unknown after 15 minutes (last: " + c.last + ")");
    EXPECT_EQ(lines.back(), kSent);
    EXPECT_TRUE(bodyOf(home.notifications()[1])
                    .starts_with("## \xE2\x9D\x93 OCI Instance State "
                                 "Unknown\n\n"));

    // Never more often than every 10 s, and no read after 15 minutes and one period.
    const json reads = home.requestsOf("GetInstance");
    ASSERT_GE(reads.size(), 2u);
    EXPECT_LE(reads.size(), 91u);
    const std::time_t launched = dateOf(home.launches()[0]);
    const std::time_t lastRead = dateOf(reads.back());
    EXPECT_GE(lastRead - launched, 14 * 60) << reads.size() << " reads";
    EXPECT_LE(lastRead - launched, 16 * 60) << reads.size() << " reads";
    for (size_t i = 1; i < reads.size(); ++i) {
      EXPECT_GE(dateOf(reads[i]) - dateOf(reads[i - 1]), 9) << "read " << i;
    }
  }
}

// A signal during the wait ends the program at once, with the operating system's default
// outcome; the log already says the instance was created.
TEST_F(FollowLaunchEndToEnd, SignalDuringTheWaitEndsTheProgramPromptly) {
  home.scenario["instance_life"] = {"PROVISIONING"};
  home.options.speedUp = 0;  // the program itself is the child, its end seen as it is
  home.options.limit = std::chrono::seconds(60);
  const auto running = home.start();
  ASSERT_TRUE(
      running->waitFor([](const std::string& log) { return log.contains(" is PROVISIONING\n"); },
                       std::chrono::seconds(30)))
      << running->standardError();
  running->sendSignal(SIGTERM);
  // Ended by the signal itself (a program that ignored it would be killed at the limit) and
  // before its next read, due 10 s after the first.
  const auto result = running->finish();
  home.expectNoSecretIn(result);
  EXPECT_EQ(result.endSignal, SIGTERM) << result.standardError;
  EXPECT_TRUE(result.standardError.contains(" Instance created\n")) << result.standardError;
  EXPECT_EQ(home.requestsOf("GetInstance").size(), 1u);
}

}  // namespace
}  // namespace oci
