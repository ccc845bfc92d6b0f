/*
 * Runs followLaunch against scripted cloud answers and a fake clock, so fifteen minutes of polling
 * pass without waiting. FollowCloud plays back the reads and records what was asked; the fixture
 * joins it to the settings, the sleeper and a logger whose writes are captured. The tests compare
 * the whole log text, the resulting state and parts of the notice, which pins down both what is
 * reported and how often. loginUser is checked separately with a table of system names.
 */
#include "launcher/follow_launch.h"

#include <gtest/gtest.h>

#include <map>

#include "notify/outcome.h"
#include "support/fakes.h"

namespace oci {
namespace {

using std::chrono::nanoseconds;

constexpr std::string_view kId = "ocid1.instance.oc1..i";

// A complete answer in which only the state varies, so the domain, shape and size in the expected
// texts come from the instance itself.
InstanceDetails inState(std::string state) {
  return {.id = std::string(kId),
          .displayName = "web",
          .availabilityDomain = "AD-1",
          .lifecycleState = std::move(state),
          .shape = "VM.Standard.A1.Flex",
          .size = InstanceSize{2, 12}};
}

// The reads a follow-up makes, from scripts; the launch's own operations are never called.
class FollowCloud final : public CloudOperations {
 public:
  // Must hold at least one entry before GetInstance is called: with none, reads.size() - 1 wraps
  // around and the index is out of range.
  std::vector<CallResult<InstanceDetails>> reads;  // in order; the last one repeats
  Listing<VnicAttachment> attachments =
      std::vector<VnicAttachment>{{"a0", std::string(kId), "secondary", "ATTACHED"},
                                  {"a1", std::string(kId), "primary", "ATTACHED"}};
  // Keyed by the VNIC ids used in the attachments above; an id that is not here makes GetVnic
  // fail.
  std::map<std::string, CallResult<Vnic>> vnics = {
      {"secondary", Vnic{"9.9.9.9", "10.0.1.9", "AVAILABLE", false}},
      {"primary", Vnic{"1.2.3.4", "10.0.0.5", "AVAILABLE", true}}};
  CallResult<Image> image = Image{.operatingSystem = "Canonical Ubuntu"};
  size_t instanceReads = 0;
  // One "compartment id" entry for each call. An empty list proves that no addresses were looked
  // up.
  std::vector<std::string> attachmentQueries;

  CallResult<InstanceDetails> GetInstance(const std::string& id) override {
    EXPECT_EQ(id, kId);
    // Counts every call, including those answered by the repeated last entry, so a test can check
    // the number of polls.
    const size_t n = instanceReads++;
    return reads[std::min(n, reads.size() - 1)];
  }
  Listing<VnicAttachment> ListVnicAttachments(const std::string& compartment,
                                              const std::string& id) override {
    attachmentQueries.push_back(compartment + " " + id);
    return attachments;
  }
  CallResult<Vnic> GetVnic(const std::string& id) override {
    const auto vnic = vnics.find(id);
    return vnic == vnics.end() ? CallResult<Vnic>(fail("no such VNIC")) : vnic->second;
  }
  CallResult<Image> GetImage(const std::string& id) override {
    EXPECT_EQ(id, "ocid1.image.oc1..u");
    return image;
  }
  // This and the three overrides below answer with an error, because the interface requires them
  // but a follow-up has no use for them.
  Listing<std::string> ListAvailabilityDomains(const std::string&) override {
    return fail("not a follow-up read");
  }
  Listing<Instance> ListInstances(const std::string&) override {
    return fail("not a follow-up read");
  }
  LaunchOutcome createInstance(const Config&, const std::string&) override {
    return fail("not a follow-up read");
  }
  CallResult<CapacityReport> CreateComputeCapacityReport(const Config&,
                                                         const std::string&) override {
    return fail("not a follow-up read");
  }
};

// Each test gets a fresh fixture, but the cases looped over inside one test share it and must
// reset what they compare.
class FollowLaunchTest : public ::testing::Test {
 protected:
  // The shape and size equal those of inState, and the tenancy and image ids are the ones the
  // fake's checks and the query log expect.
  FollowLaunchTest() {
    settings.TenancyID = "ocid1.tenancy.oc1..t";
    settings.ImageID = "ocid1.image.oc1..u";
    settings.Region = "eu-frankfurt-1";
    settings.Shape = "VM.Standard.A1.Flex";
    settings.OCPUS = 2;
    settings.MemoryInGbs = 12;
  }

  // By default the launch answer names the instance, its display name and its domain; a test
  // passes its own to leave some of them out.
  FollowedLaunch follow(const Launched& launched = {"200 OK", std::string(kId), "web", "AD-1"}) {
    return followLaunch(settings, launched, cloud, clock, sleeper, logger);
  }

  // The prefix is cut once per write, so an error text of several lines keeps its later lines
  // whole.
  std::string log() const {
    std::string text;
    for (const auto& w : sink.writes) text += w.substr(20);  // without date and time
    return text;
  }

  Config settings;
  FollowCloud cloud;
  // The clock and the sink are declared before the sleeper and the logger, which are built from
  // them; members are initialised in this order.
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::CapturingSink sink;
  Logger logger{clock, sink};
};

// Varies the system and the public address and checks the log line and the end of the notice,
// where the login text stands.
TEST_F(FollowLaunchTest, ARunningInstanceIsToldWithItsAddressesAndLogin) {
  struct Case {
    std::string_view name;
    std::string operatingSystem;
    std::string publicIp;
    std::string logLine;
    std::string noticeEnd;
  };
  const std::string running =
      "Instance web is running in AD-1: VM.Standard.A1.Flex with 2.0 OCPUs and 12.0 GB, ";
  // An unrecognised system still gets a login line, with a placeholder for the user. An empty
  // public address shows as "none" and replaces the login line with the advice.
  const Case cases[] = {
      {"Ubuntu", "Canonical Ubuntu", "1.2.3.4",
       running + "public IP 1.2.3.4, private IP 10.0.0.5\n", "\n\nssh ubuntu@1.2.3.4"},
      {"an Oracle Linux derivative", "Oracle Autonomous Linux", "1.2.3.4",
       running + "public IP 1.2.3.4, private IP 10.0.0.5\n", "\n\nssh opc@1.2.3.4"},
      {"another system", "Windows", "1.2.3.4", running + "public IP 1.2.3.4, private IP 10.0.0.5\n",
       "\n\n" + format(kUnknownUserFormat, {"Windows"}) + "\nssh <user>@1.2.3.4"},
      {"no public IP", "Canonical Ubuntu", "", running + "public IP none, private IP 10.0.0.5\n",
       "**Public IP**: none\n**Private IP**: 10.0.0.5\n\n" + std::string(kAddPublicIpAdvice)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the read counter and the recorded queries of the previous case along with its
    // scripts; otherwise the next case would start at the repeated last read.
    cloud = FollowCloud();
    sink.writes.clear();
    sleeper.sleeps.clear();
    // Three reads with the same state twice: PROVISIONING must be logged once.
    cloud.reads = {inState("PROVISIONING"), inState("PROVISIONING"), inState("RUNNING")};
    cloud.image = Image{.operatingSystem = c.operatingSystem};
    cloud.vnics["primary"] = Vnic{c.publicIp, "10.0.0.5", "AVAILABLE", true};
    const FollowedLaunch followed = follow();
    EXPECT_EQ(followed.state, FollowedLaunch::State::kRunning);
    EXPECT_EQ(log(), "Instance web is PROVISIONING\nInstance web is RUNNING\n" + c.logLine);
    // Two sleeps for three reads: RUNNING returns at once, without a wait after the last read.
    EXPECT_EQ(sleeper.sleeps, (std::vector<nanoseconds>(2, kFollowPollInterval)));
    // The attachments are listed once, in the tenancy's compartment, and only after the instance
    // is running.
    EXPECT_EQ(cloud.attachmentQueries,
              std::vector<std::string>{"ocid1.tenancy.oc1..t ocid1.instance.oc1..i"});
    ASSERT_TRUE(followed.notice.has_value());
    EXPECT_EQ(followed.notice->title, kRunningTitle);
    EXPECT_TRUE(followed.notice->body.starts_with("**Instance**: web\n**Domain**: AD-1\n"))
        << followed.notice->body;
    EXPECT_TRUE(followed.notice->body.ends_with(c.noticeEnd)) << followed.notice->body;
  }
}

// TERMINATING is enough to end the follow-up; it does not wait for TERMINATED. The notice has the
// failure title and ends with the instance's id and state.
TEST_F(FollowLaunchTest, AnInstanceOciTerminatesFailsTheLaunch) {
  cloud.reads = {inState("PROVISIONING"), inState("TERMINATING")};
  const FollowedLaunch followed = follow();
  EXPECT_EQ(followed.state, FollowedLaunch::State::kTerminated);
  EXPECT_EQ(log(),
            "Instance web is PROVISIONING\nInstance web is TERMINATING\n"
            "Instance web (ocid1.instance.oc1..i) is TERMINATING: OCI ended it after accepting "
            "the launch\n");
  ASSERT_TRUE(followed.notice.has_value());
  EXPECT_EQ(followed.notice->title, kFailureTitle);
  EXPECT_TRUE(followed.notice->body.ends_with(
      "The instance ocid1.instance.oc1..i was accepted and then terminated after the launch "
      "(TERMINATING)."))
      << followed.notice->body;
  // An ending instance is never asked for its addresses.
  EXPECT_TRUE(cloud.attachmentQueries.empty());
}

// Neither a state that never settles nor reads that keep failing (nor an answer without a state)
// makes the instance a failure: after 15 minutes of polls it exists with its state unknown.
TEST_F(FollowLaunchTest, AnUnsettledInstanceIsUnknownAfterTheLimit) {
  // firstLine is what the first read logs, and last is the fact quoted in the closing line. They
  // differ for errors, which are logged in full but remembered in short form.
  struct Case {
    std::string_view name;
    std::vector<CallResult<InstanceDetails>> reads;
    std::string firstLine;
    std::string last;
  };
  // OCI's errors for the same cause differ from read to read in their request id and time.
  const auto refused = [](std::string requestId) {
    ApiError answer;
    answer.statusCode = 404;
    answer.code = "NotAuthorizedOrNotFound";
    answer.opcRequestId = requestId;
    return CallResult<InstanceDetails>(std::unexpected(
        CallError(Error("404 NotAuthorizedOrNotFound\nOpc request id: " + requestId),
                  "404 Not Found", answer)));
  };
  // The refused case changes its request id between reads yet expects one error line, with r1. The
  // case without a state logs nothing until the limit, and "web" there comes from the launch
  // answer.
  const Case cases[] = {
      {"provisioning", {inState("PROVISIONING")}, "Instance web is PROVISIONING\n", "PROVISIONING"},
      {"no answer",
       {fail("timed out\nafter 60 s")},
       "Error reading instance web: timed out\n"
       "after 60 s\n",
       "timed out"},
      {"refused",
       {refused("r1"), refused("r2"), refused("r3")},
       "Error reading instance web: 404 NotAuthorizedOrNotFound\nOpc request id: r1\n",
       "404 Not Found (NotAuthorizedOrNotFound)"},
      {"no state", {InstanceDetails{}}, "", "no state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud = FollowCloud();
    sink.writes.clear();
    cloud.reads = c.reads;
    // The clock runs on from one case to the next, so the elapsed time is measured from here.
    const auto start = clock.steadyNow();
    const FollowedLaunch followed = follow();
    EXPECT_EQ(followed.state, FollowedLaunch::State::kUnknown);
    // Exact equality holds because only the sleeps move the fake clock: 90 sleeps of 10 s make 900
    // s.
    EXPECT_EQ(clock.steadyNow() - start, kFollowLimit);
    EXPECT_EQ(cloud.instanceReads, 91u);  // at 0 s, 10 s, … 900 s
    EXPECT_EQ(log(), c.firstLine +
                         "Instance web (ocid1.instance.oc1..i) exists but its state is "
                         "unknown after 15 minutes (last: " +
                         c.last + ")\n");
    ASSERT_TRUE(followed.notice.has_value());
    EXPECT_EQ(followed.notice->title, kStateUnknownTitle);
  }
}

// The scripted TERMINATED would give a different state and a notice if the instance were read at
// all.
TEST_F(FollowLaunchTest, ALaunchAnswerWithoutAnIdIsNotFollowed) {
  cloud.reads = {inState("TERMINATED")};
  const FollowedLaunch followed = follow(Launched{"200 OK"});
  EXPECT_EQ(followed.state, FollowedLaunch::State::kUnnamed);
  EXPECT_FALSE(followed.notice.has_value());
  EXPECT_EQ(cloud.instanceReads, 0u);
  EXPECT_EQ(log(), std::string(kCannotFollowLine) + "\n");
}

// "Ubuntu" alone gives no user because that name must match in full, while Oracle names may have
// words before or after "Linux".
TEST(LoginUser, ComesFromTheImagesOperatingSystem) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Canonical Ubuntu", "ubuntu"},
      {"Oracle Linux", "opc"},
      {"Oracle Autonomous Linux", "opc"},
      {"Oracle Linux Cloud Developer", "opc"},
      {"Windows", ""},
      {"CentOS", ""},
      {"", ""},
      {"Ubuntu", ""},
  };
  for (const auto& [os, user] : cases) EXPECT_EQ(loginUser(os), user) << os;
}

}  // namespace
}  // namespace oci
