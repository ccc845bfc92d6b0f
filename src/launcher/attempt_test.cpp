/*
 * Drives run() through whole launch attempts against a scripted cloud and compares the order of
 * calls, the log text, the pauses and the returned end. One ScriptedCloud plays both the cloud and
 * the outcome reporter, so requests and notices land in one list and their relative order can be
 * checked. The fake sleeper advances the fake clock that the logger reads, which makes each pause
 * visible in the log times. Tests that loop over cases replace the cloud each round, because its
 * recorded calls and launch count carry over between runs.
 */
#include "launcher/attempt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "support/fakes.h"

namespace oci {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// What the service answered a listing: nothing (no answer came) unless a test says so.
struct ListingAnswer {
  // A status without an apiError stands for an answer that came but could not be used, as with the
  // "200 OK" of the unreadable census answer below.
  std::optional<std::string> httpStatus;
  std::optional<ApiError> apiError;
};

// The listing a script gives: its records, or its error with what the service answered.
template <class Record>
Listing<Record> listing(const Result<std::vector<Record>>& records, const ListingAnswer& answer) {
  if (records) return *records;
  // Status line and service error travel beside the error text, because the end of an attempt is
  // expected to name them even when the text does not.
  return std::unexpected(CallError(records.error(), answer.httpStatus, answer.apiError));
}

// Answers each operation from its script and records the calls, the outcome reports among them,
// in order.
class ScriptedCloud final : public CloudOperations, public OutcomeReporter {
 public:
  Result<std::vector<std::string>> discovered = std::vector<std::string>{};
  Result<std::vector<Instance>> instances = std::vector<Instance>{};
  ListingAnswer discoveryAnswer, instancesAnswer;
  std::vector<LaunchOutcome> launches;  // one per launch request, in order
  // The capacity report of each domain; AVAILABLE for a domain not named.
  std::map<std::string, CallResult<CapacityReport>> capacity;

  std::vector<std::string> calls;

  Listing<std::string> ListAvailabilityDomains(const std::string& id) override {
    record("listAvailabilityDomains " + id);
    return listing(discovered, discoveryAnswer);
  }
  Listing<Instance> ListInstances(const std::string& id) override {
    record("listInstances " + id);
    return listing(instances, instancesAnswer);
  }
  LaunchOutcome createInstance(const Config&, const std::string& domain) override {
    record("createInstance " + domain);
    // The first request takes launches[0]. One past the end of the script gets an error without a
    // service answer, which ends the walk, so an unexpected launch shows as a failed attempt and
    // not as an out-of-range read. The explicit LaunchOutcome gives both branches of the
    // conditional one type.
    const size_t n = launchesMade++;
    return n < launches.size() ? launches[n] : LaunchOutcome(fail("unscripted launch"));
  }
  CallResult<CapacityReport> CreateComputeCapacityReport(const Config&,
                                                         const std::string& domain) override {
    record("capacityReport " + domain);
    const auto scripted = capacity.find(domain);
    if (scripted == capacity.end()) return CapacityReport{std::string(kCapacityAvailable), 1.0};
    return scripted->second;
  }
  void report(const Config& cfg, bool created) override {
    // The number of domains shows which settings the reporter was handed: after a discovery of
    // AD-A and AD-B it must be 2, not the 0 the test started with.
    record((created ? "notify created " : "notify not created ") +
           std::to_string(cfg.AvailabilityDomains.size()));
  }
  // The follow-up's reads: the instance's state as `followedState` says; the rest fail.
  CallResult<InstanceDetails> GetInstance(const std::string& id) override {
    record("getInstance " + id);
    return InstanceDetails{.id = id, .lifecycleState = followedState};
  }
  Listing<VnicAttachment> ListVnicAttachments(const std::string&, const std::string& id) override {
    record("listVnicAttachments " + id);
    // The follow-up has to cope with this failure: the running case below still expects its notice
    // and instanceRunning true.
    return fail("unscripted");
  }
  // These two leave no entry in `calls`, so comparing the whole list says nothing about them.
  CallResult<Vnic> GetVnic(const std::string&) override { return fail("unscripted"); }
  CallResult<Image> GetImage(const std::string&) override { return fail("unscripted"); }
  void notify(const Config&, const Message& message) override {
    // The title alone is kept; the rest of the follow-up's message is not checked here.
    record("notify follow-up " + message.title);
  }
  std::string followedState = "RUNNING";

 private:
  void record(std::string call) { calls.push_back(std::move(call)); }
  // Goes back to 0 only when a fresh ScriptedCloud is assigned, together with the script it
  // indexes.
  size_t launchesMade = 0;
};

// The service's error as the launch outcome keeps it.
ApiError apiError(int status, std::string code, std::string message) {
  ApiError error;
  error.targetService = "Compute";
  error.statusCode = status;
  error.code = std::move(code);
  error.message = std::move(message);
  return error;
}

// An outcome whose status is the service's error text, as the signed call makes it.
LaunchOutcome answeredWith(ApiError error, std::string httpStatus) {
  return std::unexpected(CallError(Error(error.text()), std::move(httpStatus), std::move(error)));
}

// Carries no instance id, so a follow-up has nothing to read; the last test builds its own
// Launched with one.
const LaunchOutcome kCreated = Launched{"200 OK"};
// The message ends in a full stop that kOutOfCapacity lacks: it has to contain the phrase, not
// equal it.
const LaunchOutcome kExhausted = answeredWith(
    apiError(500, "InternalError", "Out of host capacity."), "500 Internal Server Error");
const LaunchOutcome kNotAuthorized = answeredWith(
    apiError(404, "NotAuthorizedOrNotFound", "Authorization failed."), "404 Not Found");
// fail() gives neither a status line nor a service error, which is how a launch without an answer
// looks to run().
const LaunchOutcome kNoAnswer = fail("connection reset by peer");
// Here the phrase stands in the error text alone, with no ApiError beside it.
const LaunchOutcome kExhaustedWithoutAnswer =
    fail("circuit breaker is open: last answer said Out of host capacity.");
// Differs from the phrase by its first letter, "o" for "O", which is enough to make it an ordinary
// launch error.
const LaunchOutcome kLowerCasePhrase = answeredWith(
    apiError(500, "InternalError", "out of host capacity"), "500 Internal Server Error");

// An empty list makes run() ask for discovery. MaxInstances is 1, so a single counted instance of
// this Shape stops the attempt at the census. The expected calls show that TenancyID is also the
// id both listings are asked with.
Config withDomains(std::vector<std::string> domains) {
  Config cfg;
  cfg.TenancyID = "ocid1.tenancy.oc1..t";
  cfg.UserID = "ocid1.user.oc1..u";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.MaxInstances = 1;
  cfg.AvailabilityDomains = std::move(domains);
  return cfg;
}

// GoogleTest builds a new fixture for each test, so scripts, pauses and log writes start empty.
// Within one test they add up over repeated runs, and a loop has to clear those it compares.
class AttemptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected log times are fixed text, so the zone is pinned before the first line is
    // written; otherwise 09:42:05 could shift with the machine's zone. tzset makes the C library
    // take up the changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    // A draw without a script gives 13, hence the seconds(13) expected by tests that script no
    // pause.
    random.fallback = 13;
  }

  bool runAttempt() {
    // run() takes the settings by value: domains found by discovery do not flow back into the
    // fixture, and the next run with an empty list discovers again.
    return run(settings, cloud, cloud, clock, random, sleeper, logger).created();
  }

  std::string log() const {
    std::string text;
    // Date, blank, time, blank: 10 + 1 + 8 + 1 = 20 characters. substr throws on a shorter write,
    // so a line without its time cannot pass unnoticed.
    for (const auto& w : sink.writes) text += w.substr(20);  // without date and time
    return text;
  }

  Config settings = withDomains({});
  ScriptedCloud cloud;
  // Declared before sleeper and logger, which are built from it; members are constructed in the
  // order of declaration. For the same reason sink stands before logger.
  testing::FakeClock clock;
  testing::FakeSleeper sleeper{clock};
  testing::FakeRandom random;
  testing::CapturingSink sink;
  Logger logger{clock, sink};
};

// The steps before the domain walk: each failure writes its one line and ends the attempt there.
TEST_F(AttemptTest, EachEarlyFailureWritesItsLineAndStops) {
  // callsMade pins where the attempt stopped: 1 is the discovery, 2 adds the census listing. A
  // launch or a notice after that would raise it.
  struct Case {
    std::function<void(ScriptedCloud&)> breakStep;
    std::string_view line;
    size_t callsMade;
  };
  // The census line ends in two newlines: the text from checkExistingInstances brings one of its
  // own, and the log line adds the other.
  const Case cases[] = {
      {[](auto& c) { c.discovered = fail("failed to list availability domains: boom"); },
       "Error listing availability domains: failed to list availability domains: boom\n", 1},
      {[](auto& c) { c.instances = fail("failed to list instances: boom"); },
       "Error listing instances: failed to list instances: boom\n", 2},
      // The census: one instance of the shape already runs, and one is the maximum.
      {[](auto& c) {
         c.instances = std::vector<Instance>{{"VM.Standard.A1.Flex", "RUNNING", "web"}};
       },
       "Already have an instance(s) [web] in state(s) (respectively) [RUNNING]. User: "
       "ocid1.user.oc1..u\n\n",
       2},
  };
  for (const auto& c : cases) {
    cloud = ScriptedCloud{};
    sink.writes.clear();
    c.breakStep(cloud);
    EXPECT_FALSE(runAttempt()) << c.line;
    EXPECT_EQ(log(), c.line);
    EXPECT_EQ(cloud.calls.size(), c.callsMade) << c.line;
    // The pauses are not cleared between rounds, so one made in an earlier case would show here
    // too.
    EXPECT_TRUE(sleeper.sleeps.empty()) << c.line;
  }
}

// The configured list is used as it stands: AD-1, named twice, is launched in twice, and the
// notice counts three entries. The census is the first call, with no discovery before it.
TEST_F(AttemptTest, ConfiguredDomainsSkipDiscovery) {
  settings = withDomains({"AD-1", "", "AD-1"});
  cloud.launches = {kExhausted, kExhausted, kCreated};
  EXPECT_TRUE(runAttempt());
  const std::vector<std::string> expected{"listInstances ocid1.tenancy.oc1..t",
                                          "createInstance AD-1", "createInstance ",
                                          "createInstance AD-1", "notify created 3"};
  EXPECT_EQ(cloud.calls, expected);
}

TEST_F(AttemptTest, DiscoveredDomainsReplaceTheEmptyList) {
  cloud.discovered = std::vector<std::string>{"AD-A", "AD-B"};
  // An instance of another shape does not count, so the census finds 0 against a limit of 1 and
  // the walk begins.
  cloud.instances = std::vector<Instance>{{"other shape", "RUNNING", "web"}};
  cloud.launches = {kExhausted, kExhausted};
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(cloud.calls.at(0), "listAvailabilityDomains ocid1.tenancy.oc1..t");
  EXPECT_EQ(cloud.calls.at(1), "listInstances ocid1.tenancy.oc1..t");
  EXPECT_EQ(cloud.calls.back(), "notify not created 2");  // the report sees the discovered list
}

// The default script discovers an empty list. The census passes, the walk has no domain to visit,
// and the attempt goes straight to the failure notice.
TEST_F(AttemptTest, NoDomainsDiscoveredReportsFailureAtOnce) {
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(cloud.calls.back(), "notify not created 0");
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(sleeper.sleeps.empty());
}

TEST_F(AttemptTest, FirstDomainFullSecondCreatesThirdNeverTried) {
  settings = withDomains({"AD-1", "AD-2", "AD-3"});
  cloud.launches = {kExhausted, kCreated};
  random.script = {17};
  EXPECT_TRUE(runAttempt());
  EXPECT_EQ(log(),
            "Trying domain:  AD-1\n"
            "Domain out of capacity:  AD-1\n"
            "Trying domain:  AD-2\n");
  EXPECT_EQ(cloud.calls.back(), "notify created 3");
  // One refused launch means one draw and one pause; the launch that creates an instance is not
  // followed by any. The bound of 30 is exclusive, giving 0 to 29 seconds.
  EXPECT_EQ(sleeper.sleeps, std::vector<nanoseconds>{seconds(17)});
  EXPECT_EQ(random.bounds, std::vector<uint64_t>{30});
}

TEST_F(AttemptTest, EveryDomainFullPausesBetweenEachPairThenReportsFailure) {
  settings = withDomains({"AD-1", "AD-2", "AD-3"});
  cloud.launches = {kExhausted, kExhausted, kExhausted};
  // From 09:42:05 the draws lead to :05 (+0), :34 (+29) and :39 (+5). The last pause is made
  // although no domain is left to try, so three domains use three draws.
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
  EXPECT_EQ(cloud.calls.back(), "notify not created 3");
}

TEST_F(AttemptTest, LaunchErrorsOtherThanCapacityEndTheWalkAfterAPause) {
  struct Case {
    LaunchOutcome outcome;
    std::string_view line;
  };
  // An answered error is logged by its status line, an unanswered one by its own text, and the
  // words in front differ accordingly.
  const Case cases[] = {
      {kNotAuthorized, "Something went wrong in domain AD-1: 404 Not Found\n"},
      {kLowerCasePhrase, "Something went wrong in domain AD-1: 500 Internal Server Error\n"},
      {kNoAnswer, "Error creating instance in domain AD-1: connection reset by peer\n"},
  };
  for (const auto& c : cases) {
    cloud = ScriptedCloud{};
    sink.writes.clear();
    sleeper.sleeps.clear();
    settings = withDomains({"AD-1", "AD-2"});
    // The second outcome is there to expose a walk that goes on: a launch in AD-2 would succeed
    // and make the attempt true.
    cloud.launches = {c.outcome, kCreated};
    EXPECT_FALSE(runAttempt()) << c.line;
    EXPECT_EQ(log(), "Trying domain:  AD-1\n" + std::string(c.line));
    EXPECT_EQ(cloud.calls.back(), "createInstance AD-1") << "no report, no second domain";
    EXPECT_EQ(sleeper.sleeps, std::vector<nanoseconds>{seconds(13)}) << c.line;
  }
}

// How each way out of an attempt reads to those after it (the heartbeat): for another error,
// the call that failed, and the status line and error code when the service answered it.
TEST_F(AttemptTest, EachEndingSaysHowItEnded) {
  using Kind = AttemptEnd::Kind;
  const auto otherError = [](CloudCall call, std::optional<std::string> status, std::string code) {
    // Fields left out take their defaults, and the defaulted == compares them as well:
    // instanceRunning must be false and withheldBecause empty.
    return AttemptEnd{Kind::kOtherError, FailedCall{call, std::move(status), std::move(code)}};
  };
  // The error texts scripted with these answers name neither status nor code, so a matching end
  // shows that both were taken from the answer.
  const ListingAnswer notFound{"404 Not Found",
                               apiError(404, "NotAuthorizedOrNotFound", "Authorization failed.")};
  const ListingAnswer tooMany{"429 Too Many Requests",
                              apiError(429, "TooManyRequests", "Too many requests for the user")};
  struct Case {
    std::string_view name;
    std::function<void(ScriptedCloud&)> script;
    AttemptEnd end;
  };
  const Case cases[] = {
      {"discovery refused",
       [&](auto& c) {
         c.discovered = fail("failed to list availability domains: Error returned by Identity");
         c.discoveryAnswer = notFound;
       },
       otherError(CloudCall::kListAvailabilityDomains, "404 Not Found", "NotAuthorizedOrNotFound")},
      {"discovery unanswered",
       [](auto& c) { c.discovered = fail("failed to list availability domains: boom"); },
       otherError(CloudCall::kListAvailabilityDomains, std::nullopt, "")},
      {"census request refused",
       [&](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1"};
         c.instances = fail("failed to list instances: Error returned by Compute");
         c.instancesAnswer = tooMany;
       },
       otherError(CloudCall::kListInstances, "429 Too Many Requests", "TooManyRequests")},
      {"census answer unreadable",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1"};
         c.instances = fail("failed to list instances: page 1 of the answer is not a JSON array");
         // An answer of 200 that could not be read is still a failed call: its status line is
         // kept, and the code stays empty because no service error came with it.
         c.instancesAnswer = {"200 OK", std::nullopt};
       },
       otherError(CloudCall::kListInstances, "200 OK", "")},
      {"census request unanswered",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1"};
         c.instances = fail("failed to list instances: boom");
       },
       otherError(CloudCall::kListInstances, std::nullopt, "")},
      {"census limit",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1"};
         // A stopped instance counts like a running one: 1 is not below the limit of 1.
         c.instances = std::vector<Instance>{{"VM.Standard.A1.Flex", "STOPPED", "web"}};
       },
       {Kind::kCensusLimit, std::nullopt}},
      {"every domain full",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1", "AD-2"};
         // Refusals for capacity are not failed calls in this sense, so the expected end has no
         // failedCall.
         c.launches = {kExhausted, kExhausted};
       },
       {Kind::kAllDomainsFull, std::nullopt}},
      {"created",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1", "AD-2"};
         c.launches = {kExhausted, kCreated};
       },
       {Kind::kCreated, std::nullopt}},
      {"launch refused after a full domain",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1", "AD-2"};
         // The full AD-1 leaves no trace in the end: failedCall describes the launch that stopped
         // the walk, here the 404 from AD-2.
         c.launches = {kExhausted, kNotAuthorized};
       },
       otherError(CloudCall::kLaunchInstance, "404 Not Found", "NotAuthorizedOrNotFound")},
      {"launch unanswered",
       [](auto& c) {
         c.discovered = std::vector<std::string>{"AD-1"};
         c.launches = {kNoAnswer};
       },
       otherError(CloudCall::kLaunchInstance, std::nullopt, "")},
  };
  for (const auto& c : cases) {
    // The fixture's settings name no domains in any case, so each round begins with discovery. Log
    // lines and pauses pile up over the rounds, which does no harm as only the end is compared.
    cloud = ScriptedCloud{};
    c.script(cloud);
    EXPECT_EQ(run(settings, cloud, cloud, clock, random, sleeper, logger), c.end) << c.name;
  }
}

// A refusal that was never sent (an open circuit breaker) may quote an earlier answer's
// "Out of host capacity"; it must not make a domain that was never asked count as full.
TEST_F(AttemptTest, OnlyAnAnswerCanSayADomainIsFull) {
  settings = withDomains({"AD-1", "AD-2"});
  // If the error text were searched for the phrase, AD-1 would count as full and AD-2 would create
  // the instance; the test would then see true.
  cloud.launches = {kExhaustedWithoutAnswer, kCreated};
  EXPECT_FALSE(runAttempt());
  EXPECT_EQ(log(),
            "Trying domain:  AD-1\n"
            "Error creating instance in domain AD-1: circuit breaker is open: last answer said Out "
            "of host capacity.\n");
  EXPECT_EQ(cloud.calls.back(), "createInstance AD-1");
}

// The status plays no part once the service answered: the phrase alone decides.
TEST_F(AttemptTest, AnsweredErrorsAreDecidedByTheirMessageAlone) {
  // A 429 without the phrase would end the walk. With it, AD-1 is logged as full and AD-2 gets its
  // launch.
  const LaunchOutcome phraseIn429 = answeredWith(
      apiError(429, "TooManyRequests", "Out of host capacity."), "429 Too Many Requests");
  settings = withDomains({"AD-1", "AD-2"});
  cloud.launches = {phraseIn429, kCreated};
  EXPECT_TRUE(runAttempt());
  EXPECT_EQ(log(), "Trying domain:  AD-1\nDomain out of capacity:  AD-1\nTrying domain:  AD-2\n");
}

}  // namespace
}  // namespace oci

namespace oci {
namespace {

// The number is 0.0 whatever the status, so the "available" case, which must launch, also shows
// that the status alone decides.
CallResult<CapacityReport> reportSaying(std::string_view status) {
  return CapacityReport{std::string(status), 0.0};
}

// With OCI_CHECK_CAPACITY_FIRST, the report of the first domain decides whether it is launched
// in or passed over as a full one; a report that failed or says something else launches.
TEST_F(AttemptTest, TheCapacityReportPassesOverOnlyDomainsItSaysAreWithout) {
  struct Case {
    std::string_view name;
    CallResult<CapacityReport> report;
    bool passedOver;
  };
  // The comparison is exact: the last status differs from a skipping one by letter case alone and
  // still launches. So do both failed reports, since a report that cannot be had must not cost a
  // domain its launch.
  const Case cases[] = {
      {"available", reportSaying("AVAILABLE"), false},
      {"out of host capacity", reportSaying("OUT_OF_HOST_CAPACITY"), true},
      {"hardware not supported", reportSaying("HARDWARE_NOT_SUPPORTED"), true},
      {"refused",
       std::unexpected(CallError(Error("failed to create a capacity report: 404"), "404 Not Found",
                                 apiError(404, "NotAuthorizedOrNotFound", "no"))),
       false},
      {"no answer", std::unexpected(CallError(Error("connection reset by peer"))), false},
      {"no status", reportSaying(""), false},
      {"another status", reportSaying("out_of_host_capacity"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud = ScriptedCloud{};
    sink.writes.clear();
    sleeper.sleeps.clear();
    settings = withDomains({"AD-1", "AD-2"});
    settings.CheckCapacityFirst = true;
    cloud.capacity.emplace("AD-1", c.report);
    // One outcome is enough for either path: it goes to AD-1 when that is launched in, or to AD-2
    // when AD-1 is passed over. A second launch would get the unscripted error and fail the
    // attempt.
    cloud.launches = {kCreated};
    EXPECT_TRUE(runAttempt());
    if (c.passedOver) {
      // AD-2 has no scripted report, so it counts as AVAILABLE and is launched in.
      EXPECT_EQ(cloud.calls, (std::vector<std::string>{"listInstances ocid1.tenancy.oc1..t",
                                                       "capacityReport AD-1", "capacityReport AD-2",
                                                       "createInstance AD-2", "notify created 2"}));
      // Reading through c.report is valid because the cases marked passedOver all hold a report;
      // the failed ones go to the other branch.
      EXPECT_EQ(log(), "Skipping domain AD-1: capacity report says " +
                           c.report->availabilityStatus + "\nTrying domain:  AD-2\n");
      EXPECT_EQ(sleeper.sleeps, std::vector<nanoseconds>{seconds(13)});
    } else {
      // AD-2's report is missing from the list: each domain is asked just before its own turn, not
      // all of them in advance.
      EXPECT_EQ(cloud.calls, (std::vector<std::string>{"listInstances ocid1.tenancy.oc1..t",
                                                       "capacityReport AD-1", "createInstance AD-1",
                                                       "notify created 2"}));
      // A failed or unknown report leaves no line of its own; the log reads as if the setting were
      // off.
      EXPECT_EQ(log(), "Trying domain:  AD-1\n");
      EXPECT_TRUE(sleeper.sleeps.empty());
    }
  }
}

// Domains passed over and domains that refused for capacity end the attempt alike: the failure
// notice, and the end every domain full; each passed-over domain paused after as a refused one.
TEST_F(AttemptTest, PassedOverAndFullDomainsEndAsAnAttemptWithEveryDomainFull) {
  settings = withDomains({"AD-1", "AD-2", "AD-3"});
  settings.CheckCapacityFirst = true;
  cloud.capacity.emplace("AD-1", reportSaying("OUT_OF_HOST_CAPACITY"));
  cloud.capacity.emplace("AD-3", reportSaying("HARDWARE_NOT_SUPPORTED"));
  // Only AD-2 gets as far as a launch request, so a single outcome covers three domains.
  cloud.launches = {kExhausted};
  // From 09:42:05, +3 gives :08 for the skipped AD-1, +29 gives :37 for the full AD-2 and +5 gives
  // :42 for the skipped AD-3. Each pause comes before its line, for a skip as for a refusal.
  random.script = {3, 29, 5};
  const AttemptEnd end = run(settings, cloud, cloud, clock, random, sleeper, logger);
  EXPECT_EQ(end, (AttemptEnd{AttemptEnd::Kind::kAllDomainsFull, std::nullopt}));
  EXPECT_EQ(sink.all(),
            "2025/01/31 09:42:08 Skipping domain AD-1: capacity report says OUT_OF_HOST_CAPACITY\n"
            "2025/01/31 09:42:08 Trying domain:  AD-2\n"
            "2025/01/31 09:42:37 Domain out of capacity:  AD-2\n"
            "2025/01/31 09:42:42 Skipping domain AD-3: capacity report says "
            "HARDWARE_NOT_SUPPORTED\n");
  EXPECT_EQ(cloud.calls,
            (std::vector<std::string>{"listInstances ocid1.tenancy.oc1..t", "capacityReport AD-1",
                                      "capacityReport AD-2", "createInstance AD-2",
                                      "capacityReport AD-3", "notify not created 3"}));
}

// OCI_WAIT_FOR_RUNNING: after the created outcome, the new instance is read by its id and the
// follow-up's notice goes out; only a terminated instance makes the attempt a failed one.
TEST_F(AttemptTest, AFollowedLaunchEndsAsTheInstanceSettles) {
  using Kind = AttemptEnd::Kind;
  // The second field is the instance id, the one the follow-up must pass to GetInstance and
  // ListVnicAttachments.
  const LaunchOutcome named = Launched{"200 OK", "ocid1.instance.oc1..i", "web", "AD-1"};
  struct Case {
    std::string_view name;
    LaunchOutcome launch;
    std::string state;
    AttemptEnd end;
    std::vector<std::string> followCalls;  // after "notify created 1"
  };
  // The three followed states settle at the first read, so getInstance appears once. Attachments
  // are listed for a running instance but not for a terminated one. Without an id the scripted
  // TERMINATED is never read, and the end stays kCreated with instanceRunning false.
  const Case cases[] = {
      {"running",
       named,
       "RUNNING",
       {Kind::kCreated, std::nullopt, {}, true},
       {"getInstance ocid1.instance.oc1..i", "listVnicAttachments ocid1.instance.oc1..i",
        "notify follow-up ## \u2705 OCI Instance Running"}},
      {"terminated",
       named,
       "TERMINATED",
       {Kind::kTerminatedAfterLaunch, std::nullopt},
       {"getInstance ocid1.instance.oc1..i",
        "notify follow-up ## \u274C OCI Instance Creation Failed"}},
      {"terminating",
       named,
       "TERMINATING",
       {Kind::kTerminatedAfterLaunch, std::nullopt},
       {"getInstance ocid1.instance.oc1..i",
        "notify follow-up ## \u274C OCI Instance Creation Failed"}},
      {"no id in the launch answer", kCreated, "TERMINATED", {Kind::kCreated, std::nullopt}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud = ScriptedCloud();
    settings = withDomains({"AD-1"});
    settings.WaitForRunning = true;
    cloud.launches = {c.launch};
    cloud.followedState = c.state;
    EXPECT_EQ(run(settings, cloud, cloud, clock, random, sleeper, logger), c.end);
    // The created notice is expected in each case, even where the instance is then found
    // terminated: it goes out before the follow-up starts and is not taken back.
    std::vector<std::string> calls{"listInstances ocid1.tenancy.oc1..t", "createInstance AD-1",
                                   "notify created 1"};
    calls.insert(calls.end(), c.followCalls.begin(), c.followCalls.end());
    EXPECT_EQ(cloud.calls, calls);
  }
}

}  // namespace
}  // namespace oci
