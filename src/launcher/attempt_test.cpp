#include "launcher/attempt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/fakes.h"

namespace oci {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Answers each step from its script and records the calls in order.
class ScriptedSteps final : public AttemptSteps {
 public:
  Result<Settings> config = Settings{};
  Status provider, compute, identity;
  Result<std::vector<std::string>> discovered = std::vector<std::string>{};
  Result<std::vector<Instance>> instances = std::vector<Instance>{};
  std::string census;
  std::vector<LaunchOutcome> launches;  // one per launch request, in order

  std::vector<std::string> calls;

  Result<Settings> loadSettings() override { return record("loadSettings"), config; }
  Status loadCredentials(const Settings&) override { return record("loadCredentials"), provider; }
  Status createComputeClient() override { return record("createComputeClient"), compute; }
  Status createIdentityClient() override { return record("createIdentityClient"), identity; }
  Result<std::vector<std::string>> listAvailabilityDomains(const std::string& id) override {
    return record("listAvailabilityDomains " + id), discovered;
  }
  Result<std::vector<Instance>> listInstances(const std::string& id) override {
    return record("listInstances " + id), instances;
  }
  std::string checkExistingInstances(const Settings&, const std::vector<Instance>& seen) override {
    record("checkExistingInstances " + std::to_string(seen.size()));
    return census;
  }
  LaunchOutcome createInstance(const Settings&, const std::string& domain) override {
    record("createInstance " + domain);
    const size_t n = launchesMade++;
    return n < launches.size() ? launches[n] : LaunchOutcome{fail("unscripted launch"), {}};
  }
  void handleSuccess(const Settings& cfg) override {
    record("handleSuccess " + std::to_string(cfg.availabilityDomains.size()));
  }
  void handleFailure(const Settings& cfg) override {
    record("handleFailure " + std::to_string(cfg.availabilityDomains.size()));
  }

 private:
  void record(std::string call) { calls.push_back(std::move(call)); }
  size_t launchesMade = 0;
};

const LaunchOutcome kCreated{{}, "200 OK"};
const LaunchOutcome kExhausted{
    fail("Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError. "
         "Opc request id: r1. Message: Out of host capacity.\nOperation Name: LaunchInstance"),
    "500 Internal Server Error"};
const LaunchOutcome kNotAuthorized{
    fail("Error returned by Compute Service. Http Status Code: 404. Error Code: "
         "NotAuthorizedOrNotFound. Opc request id: r2. Message: Authorization failed."),
    "404 Not Found"};
const LaunchOutcome kNoAnswer{fail("connection reset by peer"), std::nullopt};
const LaunchOutcome kExhaustedWithoutAnswer{
    fail("circuit breaker is open: last answer said Out of host capacity."), std::nullopt};
const LaunchOutcome kLowerCasePhrase{fail("out of host capacity"), "500 Internal Server Error"};

Settings withDomains(std::vector<std::string> domains) {
  Settings cfg;
  cfg.tenancyId = "ocid1.tenancy.oc1..t";
  cfg.availabilityDomains = std::move(domains);
  return cfg;
}

class AttemptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    random.fallback = 13;
  }

  bool runAttempt() { return run(steps, random, sleeper, logger); }

  std::string log() const {
    std::string text;
    for (const auto& w : sink.writes) text += w.substr(20);  // without date and time
    return text;
  }

  ScriptedSteps steps;
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::FakeRandom random;
  testing::CapturingSink sink;
  Logger logger{clock, sink};
};

// The steps before the domain walk: each failure writes its one line and ends the attempt there.
TEST_F(AttemptTest, EachEarlyFailureWritesItsLineAndStops) {
  struct Case {
    std::function<void(ScriptedSteps&)> breakStep;
    std::string_view line;
    size_t callsMade;
  };
  const Case cases[] = {
      {[](auto& s) { s.config = fail("open .env: no such file or directory"); },
       "Error loading config: open .env: no such file or directory\n", 1},
      {[](auto& s) { s.provider = fail("open : no such file or directory"); },
       "Error building config provider: open : no such file or directory\n", 2},
      {[](auto& s) { s.compute = fail("can not create client, bad configuration: x"); },
       "Error creating compute client: can not create client, bad configuration: x\n", 3},
      {[](auto& s) { s.identity = fail("can not create client, bad configuration: y"); },
       "Error creating identity client: can not create client, bad configuration: y\n", 4},
      {[](auto& s) { s.discovered = fail("failed to list availability domains: boom"); },
       "Error listing availability domains: failed to list availability domains: boom\n", 5},
      {[](auto& s) { s.instances = fail("failed to list instances: boom"); },
       "Error listing instances: failed to list instances: boom\n", 6},
      {[](auto& s) { s.census = "census says stop\n"; }, "census says stop\n\n", 7},
  };
  for (const auto& c : cases) {
    steps = ScriptedSteps{};
    sink.writes.clear();
    c.breakStep(steps);
    EXPECT_FALSE(runAttempt()) << c.line;
    EXPECT_EQ(log(), c.line);
    EXPECT_EQ(steps.calls.size(), c.callsMade) << c.line;
    EXPECT_TRUE(sleeper.sleeps.empty()) << c.line;
  }
}

TEST_F(AttemptTest, ConfiguredDomainsSkipDiscoveryButIdentityClientIsStillMade) {
  steps.config = withDomains({"AD-1", "", "AD-1"});
  steps.launches = {kExhausted, kExhausted, kCreated};
  EXPECT_TRUE(runAttempt());
  const std::vector<std::string> expected{"loadSettings",
                                          "loadCredentials",
                                          "createComputeClient",
                                          "createIdentityClient",
                                          "listInstances ocid1.tenancy.oc1..t",
                                          "checkExistingInstances 0",
                                          "createInstance AD-1",
                                          "createInstance ",
                                          "createInstance AD-1",
                                          "handleSuccess 3"};
  EXPECT_EQ(steps.calls, expected);
}

TEST_F(AttemptTest, DiscoveredDomainsReplaceTheEmptyList) {
  steps.config = withDomains({});
  steps.discovered = std::vector<std::string>{"AD-A", "AD-B"};
  steps.instances = std::vector<Instance>{{"shape", "RUNNING", "web"}};
  steps.launches = {kExhausted, kExhausted};
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(steps.calls.at(4), "listAvailabilityDomains ocid1.tenancy.oc1..t");
  EXPECT_EQ(steps.calls.at(6), "checkExistingInstances 1");
  EXPECT_EQ(steps.calls.back(), "handleFailure 2");  // the handlers see the discovered list
}

TEST_F(AttemptTest, NoDomainsDiscoveredReportsFailureAtOnce) {
  steps.config = withDomains({});
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(steps.calls.back(), "handleFailure 0");
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(sleeper.sleeps.empty());
}

TEST_F(AttemptTest, FirstDomainFullSecondCreatesThirdNeverTried) {
  steps.config = withDomains({"AD-1", "AD-2", "AD-3"});
  steps.launches = {kExhausted, kCreated};
  random.script = {17};
  EXPECT_TRUE(runAttempt());
  EXPECT_EQ(log(),
            "Trying domain:  AD-1\n"
            "Domain out of capacity:  AD-1\n"
            "Trying domain:  AD-2\n");
  EXPECT_EQ(steps.calls.back(), "handleSuccess 3");
  EXPECT_EQ(sleeper.sleeps, std::vector<nanoseconds>{seconds(17)});
  EXPECT_EQ(random.bounds, std::vector<uint64_t>{30});
}

TEST_F(AttemptTest, EveryDomainFullPausesBetweenEachPairThenReportsFailure) {
  steps.config = withDomains({"AD-1", "AD-2", "AD-3"});
  steps.launches = {kExhausted, kExhausted, kExhausted};
  random.script = {0, 29, 5};
  EXPECT_FALSE(runAttempt());
  // The clock moves only by the pauses, so the times show each pause before its line.
  EXPECT_EQ(sink.all(),
            "2025/01/31 09:42:05 Trying domain:  AD-1\n"
            "2025/01/31 09:42:05 Domain out of capacity:  AD-1\n"
            "2025/01/31 09:42:05 Trying domain:  AD-2\n"
            "2025/01/31 09:42:34 Domain out of capacity:  AD-2\n"
            "2025/01/31 09:42:34 Trying domain:  AD-3\n"
            "2025/01/31 09:42:39 Domain out of capacity:  AD-3\n");
  EXPECT_EQ(steps.calls.back(), "handleFailure 3");
}

TEST_F(AttemptTest, LaunchErrorsOtherThanCapacityEndTheWalkAfterAPause) {
  struct Case {
    LaunchOutcome outcome;
    std::string_view line;
  };
  const Case cases[] = {
      {kNotAuthorized, "Something went wrong in domain AD-1: 404 Not Found\n"},
      {kLowerCasePhrase, "Something went wrong in domain AD-1: 500 Internal Server Error\n"},
      {kNoAnswer, "Error creating instance in domain AD-1: connection reset by peer\n"},
  };
  for (const auto& c : cases) {
    steps = ScriptedSteps{};
    sink.writes.clear();
    sleeper.sleeps.clear();
    steps.config = withDomains({"AD-1", "AD-2"});
    steps.launches = {c.outcome, kCreated};
    EXPECT_FALSE(runAttempt()) << c.line;
    EXPECT_EQ(log(), "Trying domain:  AD-1\n" + std::string(c.line));
    EXPECT_EQ(steps.calls.back(), "createInstance AD-1") << "no report, no second domain";
    EXPECT_EQ(sleeper.sleeps, std::vector<nanoseconds>{seconds(13)}) << c.line;
  }
}

// A refusal that was never sent (an open circuit breaker) may quote an earlier answer's
// "Out of host capacity"; it must not make a domain that was never asked count as full.
TEST_F(AttemptTest, OnlyAnAnswerCanSayADomainIsFull) {
  steps.config = withDomains({"AD-1", "AD-2"});
  steps.launches = {kExhaustedWithoutAnswer, kCreated};
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(log(),
            "Trying domain:  AD-1\n"
            "Error creating instance in domain AD-1: circuit breaker is open: last answer said Out "
            "of host capacity.\n");
  EXPECT_EQ(steps.calls.back(), "createInstance AD-1");
}

// The status plays no part once the service answered: the phrase alone decides.
TEST_F(AttemptTest, AnsweredErrorsAreDecidedByTheirTextAlone) {
  const LaunchOutcome phraseIn429{fail("Http Status Code: 429. Message: Out of host capacity."),
                                  "429 Too Many Requests"};
  steps.config = withDomains({"AD-1", "AD-2"});
  steps.launches = {phraseIn429, kCreated};
  EXPECT_TRUE(runAttempt());
  EXPECT_EQ(log(), "Trying domain:  AD-1\nDomain out of capacity:  AD-1\nTrying domain:  AD-2\n");
}

}  // namespace
}  // namespace oci
