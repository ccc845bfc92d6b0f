#include "launcher/launch_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "notify/ntfy.h"
#include "notify/outcome.h"
#include "support/fake_services.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using std::chrono::minutes;
using Kind = AttemptEnd::Kind;

const AttemptEnd kFull{Kind::kAllDomainsFull, std::nullopt};
// When the fake clock's run starts, as the heartbeat reports it.
const auto kStarted = std::chrono::system_clock::time_point(testing::FakeClock::kDefaultWall);

constexpr std::string_view kAttemptSettings =
    "OCI_REGION=eu-frankfurt-1\n"
    "OCI_TENANCY_ID=ocid1.tenancy.oc1..t\n"
    "OCI_USER_ID=ocid1.user.oc1..u\n"
    "OCI_KEY_FINGERPRINT=aa:bb\n"
    "OCI_PRIVATE_KEY_FILENAME=key.pem\n"
    "OCI_SHAPE=VM.Standard.A1.Flex\n"
    "OCI_OCPUS=4\n"
    "OCI_MEMORY_IN_GBS=24\n"
    "OCI_SUBNET_ID=ocid1.subnet.oc1..s\n"
    "OCI_IMAGE_ID=ocid1.image.oc1..i\n"
    "OCI_AVAILABILITY_DOMAIN=AD-1\n"
    "NTFY_ENABLED=true\n"
    "NTFY_SERVER=https://ntfy.example\n"
    "NTFY_TOPIC=alerts\n";

// Whole attempts, as the launcher's run makes them with -t 20 (LaunchRun: attempt, then
// afterFailedAttempt),
// in fake time: the settings in a scratch folder that is the working directory, a cloud whose
// one domain is always full and whose census is empty unless a test says otherwise, and an ntfy
// server that takes every message.
class LaunchRunTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    homePath = homeFolder.path();
    folder.write("key.pem", testing::rsaPkcs1Pem());
    transport.onSend = [this](const HttpRequest& request) {
      transport.script.push_back(answerTo(request));
    };
  }
  void TearDown() override { EXPECT_EQ(chdir(previous), 0); }

  HttpResponse answerTo(const HttpRequest& request) const {
    if (request.url.starts_with("https://ntfy.example/")) return testing::httpResponse(200);
    if (request.method == "POST") {
      return testing::httpResponse(500,
                                   R"({"code":"InternalError","message":"Out of host capacity."})");
    }
    return listing;
  }

  // `count` attempts on the 20-minute grid with `settings` (.env); before the k-th (from 1),
  // `listingFor(k)` sets the census's answer. Returns the ntfy messages (bodies) posted by each
  // attempt and the heartbeat check after it.
  std::vector<std::vector<std::string>> runAttempts(
      std::string_view settings, int count,
      const std::function<HttpResponse(int)>& listingFor = {}) {
    folder.write(".env", settings);
    std::vector<std::vector<std::string>> posted;
    for (int k = 1; k <= count; ++k) {
      clock.advance(minutes(20) * k - clock.sinceStart());
      listing = listingFor ? listingFor(k) : testing::httpResponse(200, "[]");
      const size_t before = transport.requests.size();
      EXPECT_FALSE(launchRun.attempt());
      launchRun.afterFailedAttempt();
      std::vector<std::string> bodies;
      for (size_t i = before; i < transport.requests.size(); ++i) {
        const HttpRequest& r = transport.requests[i];
        if (r.url.starts_with("https://ntfy.example/")) bodies.push_back(r.body.value_or(""));
      }
      posted.push_back(std::move(bodies));
    }
    return posted;
  }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& w : sink.writes) lines.push_back(w.substr(20));
    return lines;
  }

  testing::LocalZone zone{"UTC0"};
  testing::TempDir folder, homeFolder;
  char previous[4096];
  HttpResponse listing;
  LaunchRun launchRun{services};
  const Config wanted = [] {  // region, shape, OCPUs and memory as in .env
    Config cfg;
    cfg.Region = "eu-frankfurt-1";
    cfg.Shape = "VM.Standard.A1.Flex";
    cfg.OCPUS = 4;
    cfg.MemoryInGbs = 24;
    return cfg;
  }();
};

// The attempt at 1:00 finds every domain full and a heartbeat due: one message goes, the failure
// notice with the heartbeat's facts after its own text, where two went a second apart. The next
// point (2:00, after a census request refused with 429) still gets its heartbeat, which names
// the call, the status and the code.
TEST_F(LaunchRunTest, AFailureNoticeCarriesTheHeartbeatDueWithIt) {
  const auto posted =
      runAttempts(std::string(kAttemptSettings) + "NTFY_HEARTBEAT_HOURS=1\n", 6, [](int k) {
        return k == 6 ? testing::httpResponse(429, R"({"code":"TooManyRequests",)"
                                                   R"("message":"slow down"})")
                      : testing::httpResponse(200, "[]");
      });
  const std::string notice = ntfyBody(outcomeMessage(wanted, false));
  const std::string folded = notice + "\n\n" + heartbeatFacts(3, kStarted, kFull);
  const AttemptEnd refused{
      Kind::kOtherError,
      FailedCall{CloudCall::kListInstances, "429 Too Many Requests", "TooManyRequests"}};
  const std::vector<std::vector<std::string>> expected = {
      {notice}, {notice}, {folded},
      {notice}, {notice}, {ntfyBody(heartbeatMessage(wanted, 6, kStarted, refused))}};
  EXPECT_EQ(posted, expected);

  const std::vector<std::string> lines = logLines();
  const std::vector<std::string> third(lines.begin() + 8, lines.begin() + 13);
  EXPECT_EQ(third, (std::vector<std::string>{
                       "Trying domain:  AD-1\n", "Domain out of capacity:  AD-1\n",
                       "Failed to create instance\n", "NTFY notification sent successfully\n",
                       "Still trying after 3 attempts since 2025/01/31 09:42:05 (added to the "
                       "failure notification)\n"}));
}

// Without a heartbeat the failure notices are the plain ones, byte for byte, and nothing else
// goes.
TEST_F(LaunchRunTest, WithoutAHeartbeatTheNoticesAreUnchanged) {
  const std::string notice = ntfyBody(outcomeMessage(wanted, false));
  EXPECT_EQ(runAttempts(kAttemptSettings, 4),
            (std::vector<std::vector<std::string>>{{notice}, {notice}, {notice}, {notice}}));
}

// Without failure notices nothing carries the heartbeat: it goes on its own at 1:00.
TEST_F(LaunchRunTest, WithoutFailureNoticesTheHeartbeatGoesAlone) {
  const auto posted = runAttempts(
      std::string(kAttemptSettings) + "NTFY_HEARTBEAT_HOURS=1\nNTFY_NOTIFY_FAILURES=false\n", 4);
  EXPECT_EQ(posted, (std::vector<std::vector<std::string>>{
                        {}, {}, {ntfyBody(heartbeatMessage(wanted, 3, kStarted, kFull))}, {}}));
}

// The Always Free guard tells the user once when it starts withholding launches and once when
// its reason changes, not at every attempt; after an attempt that launched, withholding again is
// told again. Each withheld attempt still logs the guard's line.
TEST_F(LaunchRunTest, TheAlwaysFreeGuardNotifiesOncePerChange) {
  std::string settings(kAttemptSettings);
  settings.replace(settings.find("OCI_OCPUS=4\nOCI_MEMORY_IN_GBS=24\n"), 33,
                   "OCI_OCPUS=1\nOCI_MEMORY_IN_GBS=6\n");
  settings += "OCI_MAX_INSTANCES=3\nOCI_ALWAYS_FREE_ONLY=true\n";
  const std::string twoSmall =
      R"([{"displayName":"web","shape":"VM.Standard.A1.Flex","lifecycleState":"RUNNING",)"
      R"("shapeConfig":{"ocpus":1,"memoryInGBs":6}},)"
      R"({"displayName":"db","shape":"VM.Standard.A1.Flex","lifecycleState":"STOPPED",)"
      R"("shapeConfig":{"ocpus":1,"memoryInGBs":6}}])";
  const std::string oneBig =
      R"([{"displayName":"big","shape":"VM.Standard.A1.Flex","lifecycleState":"RUNNING",)"
      R"("shapeConfig":{"ocpus":2,"memoryInGBs":12}}])";
  const auto posted = runAttempts(settings, 6, [&](int k) {
    if (k == 4) return testing::httpResponse(200, oneBig);
    if (k == 5) return testing::httpResponse(200, "[]");
    return testing::httpResponse(200, twoSmall);
  });

  Config small = wanted;
  small.OCPUS = 1;
  small.MemoryInGbs = 6;
  small.NTFYPriority = 3;
  const std::string byTwo =
      "Always Free guard: launch withheld: 2 of 2 A1 OCPUs and 12 of 12 GB already in use by "
      "[web db]; this launch asks for 1 OCPUs and 6 GB";
  const std::string byBig =
      "Always Free guard: launch withheld: 2 of 2 A1 OCPUs and 12 of 12 GB already in use by "
      "[big]; this launch asks for 1 OCPUs and 6 GB";
  const std::vector<std::vector<std::string>> expected = {
      {ntfyBody(withheldMessage(small, byTwo))},
      {},
      {},
      {ntfyBody(withheldMessage(small, byBig))},
      {ntfyBody(outcomeMessage(small, false))},
      {ntfyBody(withheldMessage(small, byTwo))}};
  EXPECT_EQ(posted, expected);
  const std::vector<std::string> lines = logLines();
  EXPECT_EQ(std::ranges::count(lines, byTwo + "\n"), 4);
  EXPECT_EQ(std::ranges::count(lines, byBig + "\n"), 1);
}

}  // namespace
}  // namespace oci
