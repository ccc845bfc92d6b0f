// Whole attempts of the real binary against the fake cloud: its log line for line (without
// date and time) and what reached the cloud and the ntfy server. Pauses and retry waits are
// real in the binary; libfaketime runs them at 20 times speed.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "cloud/launch_details.h"
#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// SetUp registers these three values with home.secrets, so no run may show them. Each has its own
// distinctive text, which tells a leaked one from the others.
constexpr std::string_view kNtfyToken = "tk_attemptTokenSecret";
constexpr std::string_view kProxyPassword = "proxyPassw0rdSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdSecret";

// GoogleTest builds a new fixture, and so a new home, for each test. Within one test the home
// persists: settings, scenario and the fake's records carry over from run to run unless the test
// resets them.
class AttemptEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.secrets.add("proxy password", std::string(kProxyPassword));
    home.secrets.add("ntfy server password", std::string(kNtfyPassword));
    home.environment["https_proxy"] = home.proxyUrlWithPassword("launcher", kProxyPassword);
    // Two domains let a test tell a walk that goes on to AD-2 from one that ends at AD-1.
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1,AD-2";
  }

  testing::EndToEndHome home;
};

TEST_F(AttemptEndToEnd, FirstDomainHasRoom) {
  const auto result = home.run();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.logLines(), (Lines{"Trying domain:  AD-1", "Instance created"}));
  ASSERT_EQ(home.launches().size(), 1u);
  // The launch asserted above keeps this loop from passing over an empty record.
  for (const auto& r : home.fake.requests()) EXPECT_TRUE(r["signature"]["valid"].get<bool>());
  // The body byte for byte; only the display name depends on the binary's clock.
  const std::string body = home.launches()[0]["body"];
  // The name is read from the body and fed back into the expected one below, so the regex is the
  // only check on it: eight digits, a dash, four digits and nothing around them.
  const std::string name = json::parse(body)["displayName"];
  EXPECT_TRUE(std::regex_match(name, std::regex("instance-[0-9]{8}-[0-9]{4}"))) << name;
  // Filled by hand, not from home.settings: these values have to agree with the settings the home
  // gives the binary, or the comparison below fails.
  Config cfg;
  cfg.TenancyID = "ocid1.tenancy.oc1..t";
  cfg.SubnetID = "ocid1.subnet.oc1..s";
  cfg.ImageID = "ocid1.image.oc1..i";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  // Both sides are strings, not parsed JSON, so the order of members and the way numbers are
  // written count too.
  EXPECT_EQ(body, launchDetailsJson(cfg, "AD-1", name).value());
}

TEST_F(AttemptEndToEnd, FirstDomainFullSecondHasRoomAndTheUserIsTold) {
  // Only AD-1 has a scripted refusal. The launch in AD-2 gets the fake's usual answer, a created
  // instance.
  home.scenario["operations"]["LaunchInstance"]["by_domain"]["AD-1"]["answers"] = {
      "out_of_capacity"};
  home.enableNtfy(kNtfyToken);
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Instance created", "NTFY notification sent successfully"}))
      << result.standardError;
  // The refused launch counts as well: one request for each domain.
  EXPECT_EQ(home.launches().size(), 2u);
  ASSERT_EQ(home.notifications().size(), 1u);
  const json note = home.notifications()[0];
  EXPECT_EQ(note["path"], "/launches");
  // The escaped bytes are the UTF-8 form of the check mark in the title. The sizes carry one
  // decimal, so 4 OCPUs read 4.0 and 24 GB read 24.0.
  EXPECT_EQ(note["body"],
            "## \xE2\x9C\x85 OCI Instance Created Successfully!\n\n**Status**: Running\n"
            "**Region**: eu-frankfurt-1\n**Shape**: VM.Standard.A1.Flex\n\n**Specifications:**\n"
            "- OCPUs: 4.0\n- Memory: 24.0 GB");
}

TEST_F(AttemptEndToEnd, EveryDomainFullIsReportedAndNotified) {
  // A default answers every launch, while a queue of one would refuse AD-1 and let AD-2 succeed.
  home.scenario["operations"]["LaunchInstance"]["default"] = "out_of_capacity";
  home.enableNtfy(kNtfyToken);
  const auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
                   "Domain out of capacity:  AD-2", "Failed to create instance",
                   "NTFY notification sent successfully"}))
      << result.standardError;
  ASSERT_EQ(home.notifications().size(), 1u);
  // The failure message says "Running" as well; the heading is what sets it apart from the success
  // message.
  EXPECT_TRUE(home.notifications()[0]["body"].get<std::string>().starts_with(
      "## \xE2\x9D\x8C OCI Instance Creation Failed\n\n**Status**: Running\n"));
}

TEST_F(AttemptEndToEnd, CensusLimitStopsBeforeAnyLaunch) {
  home.scenario["instances"] = {{{"id", "ocid1.instance.oc1..w"},
                                 {"displayName", "web"},
                                 {"shape", "VM.Standard.A1.Flex"},
                                 {"lifecycleState", "RUNNING"}}};
  const auto result = home.run();
  // The empty string is a line of the log: a blank one follows the census message. No "Trying
  // domain" line appears, because the census comes before the walk.
  EXPECT_EQ(result.logLines(),
            (Lines{"Already have an instance(s) [web] in state(s) (respectively) [RUNNING]. "
                   "User: ocid1.user.oc1..u",
                   ""}))
      << result.standardError;
  EXPECT_EQ(home.launches().size(), 0u);
}

TEST_F(AttemptEndToEnd, OtherErrorsEndTheWalk) {
  struct Case {
    json answer;
    std::string line;  // its beginning
  };
  // The first answer is an HTTP error from the service; the second cuts the connection, so the
  // line quotes the request, and what follows it is left unchecked.
  const Case cases[] = {
      {{{"status", 404}, {"code", "NotAuthorizedOrNotFound"}, {"message", "Authorization failed."}},
       "Something went wrong in domain AD-1: 404 Not Found"},
      {{{"drop", true}},
       "Error creating instance in domain AD-1: Post \"https://iaas.eu-frankfurt-1.oraclecloud.com/"
       "20160918/instances\": "},
  };
  for (const auto& c : cases) {
    home.fake.reset();  // records of the previous case
    // One answer only: a walk that wrongly went on to AD-2 would create an instance there and log
    // more lines. The explicit json::array matters, since braces around a single json value can be
    // read as that value instead of a list.
    home.scenario["operations"]["LaunchInstance"]["answers"] = json::array({c.answer});
    const auto result = home.run();
    const Lines lines = result.logLines();
    ASSERT_EQ(lines.size(), 2u) << result.standardError;
    EXPECT_EQ(lines[0], "Trying domain:  AD-1");
    EXPECT_TRUE(lines[1].starts_with(c.line)) << lines[1];
    EXPECT_EQ(home.launches().size(), 1u) << "the second domain is never tried";
  }
}

TEST_F(AttemptEndToEnd, NoDomainsDiscoveredMeansFailureAtOnce) {
  home.scenario["availability_domains"] = json::array();
  // With the setting in place the binary would use its domains and not depend on the empty
  // listing.
  home.settings.erase("OCI_AVAILABILITY_DOMAIN");
  const auto result = home.run();
  EXPECT_EQ(result.logLines(), (Lines{"Failed to create instance"})) << result.standardError;
  EXPECT_EQ(home.launches().size(), 0u);
}

TEST_F(AttemptEndToEnd, NotificationFailuresAreLoggedAndChangeNothing) {
  // Even 201, a success in HTTP terms, is logged as a failure to send.
  home.scenario["operations"]["ntfy"]["answers"] = {{{"status", 201}}};
  home.enableNtfy(kNtfyToken);
  auto result = home.run();
  EXPECT_EQ(result.logLines(),
            (Lines{"Trying domain:  AD-1", "Instance created",
                   "Failed to send NTFY notification: ntfy server returned status 201"}));

  home.scenario.erase("operations");
  // The password is part of the server's URL here, so a failed send must be logged without showing
  // it.
  home.settings["NTFY_SERVER"] = "http://alice:" + std::string(kNtfyPassword) + "@127.0.0.1:9";
  home.settings["NTFY_TOPIC"] = "t";
  // A plain-HTTP ntfy server on a closed port, reached directly: through the fake it would be
  // one more ntfy server, and answer.
  home.environment.erase("http_proxy");
  result = home.run();
  const Lines lines = result.logLines();
  ASSERT_EQ(lines.size(), 3u) << result.standardError;
  EXPECT_TRUE(
      lines[2].starts_with("Failed to send NTFY notification: failed to send ntfy notification: "))
      << lines[2];
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
}

// DEL, the line and paragraph separators, and the bidirectional embeddings, overrides and
// isolates, raw and as the log shows them.
constexpr std::string_view kLayoutControls =
    "\x7f\u2028\u2029\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069";
constexpr std::string_view kLayoutControlsShown =
    "\\x7f\\u2028\\u2029\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069";

// Server texts and settings reach the log with their terminal controls escaped, while the line
// breaks of a service's message stay the lines of the error's text.
TEST_F(AttemptEndToEnd, TerminalControlsInServerTextsAndSettingsAreEscapedInTheLog) {
  const std::string controls(kLayoutControls), shown(kLayoutControlsShown);
  struct Case {
    std::string name;
    std::function<void(testing::Settings&, json&)> setup;
    std::string logged;  // a part of the log
  };
  const Case cases[] = {
      {"a service's error message",
       [&](testing::Settings&, json& c) {
         c["operations"]["ListInstances"]["default"] = {
             {"status", 400}, {"code", "InvalidParameter"}, {"message", "first\n" + controls}};
       },
       "Message: first\n" + shown + "\nOperation Name: ListInstances\n"},
      {"an instance's display name",
       [&](testing::Settings&, json& c) {
         c["instances"] = {{{"id", "ocid1.instance.oc1..w"},
                            {"displayName", "web" + controls},
                            {"shape", "VM.Standard.A1.Flex"},
                            {"lifecycleState", "RUNNING"}}};
       },
       "Already have an instance(s) [web" + shown + "] in state(s) (respectively) [RUNNING]."},
      {"a setting",
       [&](testing::Settings& s, json&) { s["OCI_AVAILABILITY_DOMAIN"] = "AD" + controls; },
       "Trying domain:  AD" + shown + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.fake.reset();
    // Each setup edits the home in place. Without the copies, the listing error of the first case
    // would still stop the second before any display name is read.
    testing::Settings settings = home.settings;
    json scenario = home.scenario;
    c.setup(home.settings, home.scenario);
    const auto result = home.run();
    home.settings = settings;
    home.scenario = scenario;
    EXPECT_NE(result.standardError.find(c.logged), std::string::npos) << result.standardError;
    // Searched one by one, because a search for the whole run would miss a single control that got
    // through. A control added to kLayoutControls belongs here too.
    for (const std::string_view raw :
         {"\x7f", "\u2028", "\u2029", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066",
          "\u2067", "\u2068", "\u2069"}) {
      EXPECT_EQ(result.standardError.find(raw), std::string::npos) << result.standardError;
    }
  }
}

TEST_F(AttemptEndToEnd, PeriodicModeStopsAfterItsFirstSuccess) {
  // The two refusals use up the first attempt, one for each domain. The queue is then empty, so
  // the second attempt succeeds in AD-1.
  home.scenario["operations"]["LaunchInstance"]["answers"] = {"out_of_capacity", "out_of_capacity"};
  // One minute between attempts, about 3 s of real time at 20 times speed. The run returns only
  // because the binary leaves its periodic loop by itself.
  const auto result = home.run({"-t", "1"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(
      result.logLines(),
      (Lines{"Starting script with 1 minutes delay.", "Trying domain:  AD-1",
             "Domain out of capacity:  AD-1", "Trying domain:  AD-2",
             "Domain out of capacity:  AD-2", "Failed to create instance", "Trying domain:  AD-1",
             "Instance created", "Instance created successfully, exiting periodic task..."}))
      << result.standardError;
}

}  // namespace
}  // namespace oci
