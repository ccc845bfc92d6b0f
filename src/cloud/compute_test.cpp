/*
 * Drives the listing and the launch through a Compute client whose transport plays back scripted
 * answers and records the requests it was given. A test queues its answers, calls list() or
 * launch(), then checks both the result and what was sent. Answers are used up in order across
 * pages, attempts and launches, so their order in the script is part of each scenario. Clock,
 * random source and environment are fakes too, which lets the tests expect exact display names and
 * tokens.
 */
#include "cloud/compute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cloud/launch_details.h"
#include "credentials/instance_principals.h"
#include "support/fake_clients.h"
#include "support/fake_environment.h"
#include "support/fakes.h"
#include "support/local_zone.h"
#include "support/scripted_transport.h"
#include "support/worked_example.h"

namespace oci {
namespace {

constexpr std::string_view kInstancesUrl =
    "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances";
constexpr std::string_view kFirstPageQuery =
    "?compartmentId=ocid1.tenancy.oc1..t&limit=78&page=&sortBy=TIMECREATED&sortOrder=ASC";
constexpr std::string_view kCapacity =
    R"({"code":"InternalError","message":"Out of host capacity."})";

// The fakes come from the protected base, so tests reach transport, random, clock and environment
// directly. list() and launch() each make a new client for a single operation; a test that needs
// one client across several launches calls client() itself.
class ComputeTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  std::unique_ptr<ServiceClient> client() { return makeClient(Service::kCompute); }

  CallResult<std::vector<Instance>> list() {
    // The temporary client lives until the end of this full expression, which covers the whole
    // call.
    return ListInstances(*client(), "ocid1.tenancy.oc1..t");
  }

  LaunchOutcome launch(const Config& cfg) {
    return createInstance(*client(), cfg, "AD-1", clock, random);
  }
};

Config settings() {
  return testing::workedExample();
}

// The status line of the launch's answer, whether it created the instance or not.
std::optional<std::string> statusLine(const LaunchOutcome& outcome) {
  // Both branches give an optional; nullopt means that no answer came, either because the
  // connection failed or because nothing was sent.
  return outcome ? std::optional(outcome->httpStatus) : outcome.error().httpStatus;
}

TEST_F(ComputeTest, ListingFollowsNextPagesAndKeepsTheServiceOrder) {
  // The page value holds a space and an ampersand on purpose: sent back unescaped, it would break
  // the query. It has to appear as "p+2%26x" in the second request.
  transport.answer(200,
                   R"([{"shape":"A","lifecycleState":"RUNNING","displayName":"web"},)"
                   R"({"shape":"B","lifecycleState":"STOPPED","displayName":"db"}])",
                   {{"opc-next-page", "p 2&x"}});
  // A header that is present but empty ends the paging just as a missing one does, hence the two
  // requests expected below.
  transport.answer(200, R"([{"shape":"A","lifecycleState":"TERMINATED","displayName":"old"}])",
                   {{"opc-next-page", ""}});
  const auto instances = list();
  ASSERT_TRUE(instances.has_value()) << instances.error().message();
  // The terminated instance, which never counts, is not kept.
  const std::vector<Instance> expected{{"A", "RUNNING", "web"}, {"B", "STOPPED", "db"}};
  EXPECT_EQ(*instances, expected);
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].url, std::string(kInstancesUrl) + std::string(kFirstPageQuery));
  EXPECT_EQ(transport.requests[1].url,
            std::string(kInstancesUrl) +
                "?compartmentId=ocid1.tenancy.oc1..t&limit=78&page=p+2%26x&sortBy=TIMECREATED"
                "&sortOrder=ASC");
  for (const auto& request : transport.requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.body.has_value());
  }
  // sentHeader gives one value per recorded request, so two entries show that both pages carried
  // the header.
  EXPECT_EQ(sentHeader("opc-client-retries"), (std::vector<std::string>{"false", "false"}))
      << "each page is a single attempt by default";
}

TEST_F(ComputeTest, ListingGivesUpOnAServiceThatNeverStopsPaging) {
  struct Case {
    int pagesWithNext;  // pages announcing another, before one that does not
    bool lastAnnounces;
    std::string_view error;  // empty: the listing succeeds
  };
  // The two sides of the page limit: 99 announcing pages and a quiet last one make 100 and
  // succeed, while a hundredth page that still announces another fails.
  const Case cases[] = {
      {99, false, ""},
      {100, true,
       "failed to list instances: the service was still paging after 100 pages of "
       "instances"},
  };
  for (const auto& c : cases) {
    // The request count is checked for each case, so the requests of the previous one must go.
    transport.requests.clear();
    transport.script.clear();
    for (int i = 0; i < c.pagesWithNext; ++i) {
      // The loop counts from 0 and pages from 1, so page i + 1 announces page i + 2: the first
      // answer names "2".
      transport.answer(200, R"([{"shape":"A"}])", {{"opc-next-page", std::to_string(i + 2)}});
    }
    if (!c.lastAnnounces) transport.answer(200, R"([{"shape":"A"}])");
    const auto instances = list();
    // The same count holds for the failing case: the listing gives up on reading the hundredth
    // answer and does not ask for page 101.
    EXPECT_EQ(transport.requests.size(), 100u);
    if (c.error.empty()) {
      ASSERT_TRUE(instances.has_value()) << instances.error().message();
      // Each page holds one record, so 100 records show that no page was lost. Their missing
      // lifecycleState reads as empty, which is not the terminated state, so they are kept.
      EXPECT_EQ(instances->size(), 100u);
    } else {
      ASSERT_FALSE(instances.has_value());
      EXPECT_EQ(instances.error().message(), c.error);
    }
  }
}

// The listing keeps what the service answered the page that failed, not the first one, so that
// its caller can tell the service's status and code.
TEST_F(ComputeTest, AFailedLaterPageFailsTheListing) {
  struct Case {
    std::function<void(testing::ScriptedTransport&)> secondPage;
    std::string_view error;
    std::optional<std::string> httpStatus;  // nullopt: no answer
  };
  // One second page is answered with a service error and the other gets no answer, to show that
  // the error carries a status line in the first case and none in the second.
  const Case cases[] = {
      {[](auto& t) { t.answer(404, R"({"code":"NotAuthorizedOrNotFound","message":"gone"})"); },
       "failed to list instances: Error returned by Compute Service. Http Status Code: 404. Error "
       "Code: NotAuthorizedOrNotFound.",
       "404 Not Found"},
      {[](auto& t) { t.refuse("connection reset by peer"); },
       "failed to list instances: connection reset by peer", std::nullopt},
  };
  for (const auto& c : cases) {
    transport.script.clear();
    // The first page succeeds with 200, so a listing that kept the first answer's status would
    // fail the check on httpStatus.
    transport.answer(200, R"([{"shape":"A"}])", {{"opc-next-page", "2"}});
    c.secondPage(transport);
    const auto instances = list();
    ASSERT_FALSE(instances.has_value());
    // Only the start is compared, because the service's error text goes on after its code.
    EXPECT_TRUE(instances.error().message().starts_with(c.error)) << instances.error().message();
    EXPECT_EQ(instances.error().httpStatus, c.httpStatus) << c.error;
    // The one answered failure here is a 404, so in this table a status line and an ApiError come
    // together or not at all.
    EXPECT_EQ(instances.error().apiError.has_value(), c.httpStatus.has_value()) << c.error;
  }
}

TEST_F(ComputeTest, ListingDecodesRecords) {
  struct Case {
    std::string_view body;
    std::vector<Instance> instances;  // when it decodes
    std::string_view error;           // otherwise
  };
  // The good cases cover an empty list, a null page, missing and null members and an unknown
  // "vcpus" that is ignored. The failing ones pin the position in the message: in
  // [{"shape":"A"},7] the number is element 1, since elements count from 0.
  const Case cases[] = {
      {"[]", {}, ""},
      {"null", {}, ""},
      {R"([{"id":"x","lifecycleState":"RUNNING"},{"shape":null,"displayName":null}])",
       {{"", "RUNNING", ""}, {"", "", ""}},
       ""},
      {R"([{"shape":"A","shapeConfig":{"ocpus":1,"memoryInGBs":6.5,"vcpus":2}}])",
       {{"A", "", "", InstanceSize{1, 6.5}}},
       ""},
      // The size is only the Always Free guard's: a broken one is left out, never an error.
      {R"([{"shapeConfig":"big"},{"shapeConfig":{"ocpus":"1","memoryInGBs":6}},)"
       R"({"shapeConfig":{"ocpus":1}},{"shapeConfig":null},{"shapeConfig":[1,6]}])",
       {{"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}},
       ""},
      {R"({"items":[]})", {}, "failed to list instances: page 1 of the answer is not a JSON array"},
      {R"([{"shape":"A"},7])",
       {},
       "failed to list instances: element 1 of page 1 is not a JSON "
       "object"},
      {R"([{"shape":1}])",
       {},
       "failed to list instances: member \"shape\" of element 0 of page 1 "
       "is not a string"},
      {R"([{"shape":"A","lifecycleState":false}])",
       {},
       "failed to list instances: member \"lifecycleState\" of element 0 of page 1 is not a "
       "string"},
      {R"([{"displayName":["a"]}])",
       {},
       "failed to list instances: member \"displayName\" of element 0 of page 1 is not a string"},
      {"[{", {}, "failed to list instances: parse error"},
  };
  for (const auto& c : cases) {
    // The script is not cleared between cases: each body announces no further page, so each
    // listing uses up exactly the one answer queued for it.
    transport.answer(200, std::string(c.body));
    const auto instances = list();
    if (c.error.empty()) {
      ASSERT_TRUE(instances.has_value()) << c.body << ": " << instances.error().message();
      // Instance equality includes the size, so an expected record written with three texts also
      // demands that its size is absent.
      EXPECT_EQ(*instances, c.instances) << c.body;
    } else {
      ASSERT_FALSE(instances.has_value()) << c.body;
      // A prefix is enough: the parser adds its own details after "parse error".
      EXPECT_TRUE(instances.error().message().starts_with(c.error)) << instances.error().message();
    }
  }
}

TEST_F(ComputeTest, LaunchSendsTheLaunchDetailsWithARetryToken) {
  // POSIX zone strings count hours west of Greenwich as positive, so "-3" lies three hours ahead
  // of UTC. The object has to outlive the launch, which reads the local time.
  testing::LocalZone zone("XST-3");  // 09:42 UTC is 12:42 here
  // Draws 0 to 31 pick the first 32 characters of the alphabet, "a" to "z" and then "0" to "5",
  // which spells the token expected below.
  for (uint64_t i = 0; i < 32; ++i) random.script.push_back(i);
  transport.answer(200, R"({"id":"ocid1.instance.oc1..i"})");
  const LaunchOutcome outcome = launch(settings());
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(statusLine(outcome), "200 OK");
  ASSERT_EQ(transport.requests.size(), 1u);
  const HttpRequest& sent = transport.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, kInstancesUrl);
  // The expected body comes from launchDetailsJson itself, so this checks the domain and display
  // name handed to it, not the layout of the JSON.
  EXPECT_EQ(sent.body, launchDetailsJson(settings(), "AD-1", "instance-20250131-1242").value());
  EXPECT_EQ(sentHeader("opc-retry-token"),
            std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz012345"});
  // 32 draws, each bounded by the alphabet's 62 characters; a different bound would leave
  // characters out or index past the end.
  EXPECT_EQ(random.bounds, std::vector<uint64_t>(32, 62));
  EXPECT_EQ(sentHeader("opc-client-retries"), std::vector<std::string>{"false"});
}

TEST_F(ComputeTest, EveryAttemptOfOneLaunchCarriesTheSameTokenAndTheNextLaunchANewOne) {
  // With the switch on, the client's own schedule replaces the single attempt, so the two 500
  // answers below are retried within one launch.
  environment.set("OCI_SDK_DEFAULT_RETRY_ENABLED", "true");
  // Two tokens take 64 draws; the longer script leaves spare values for anything else that draws.
  for (uint64_t i = 0; i < 200; ++i) random.script.push_back(i * 7);
  transport.answer(500, std::string(kCapacity));
  transport.answer(500, std::string(kCapacity));
  transport.answer(200, "{}");
  transport.answer(200, "{}");
  // One client serves both launches, so the new token must come from the second call and not from
  // a new client.
  auto compute = client();
  EXPECT_TRUE(createInstance(*compute, settings(), "AD-1", clock, random).has_value());
  EXPECT_TRUE(createInstance(*compute, settings(), "AD-1", clock, random).has_value());
  // The first launch takes three requests (500, 500, 200) and the second takes one, so index 3
  // belongs to the second launch.
  ASSERT_EQ(transport.requests.size(), 4u);
  const auto tokens = sentHeader("opc-retry-token");
  EXPECT_EQ(tokens[0].size(), kRetryTokenLength);
  EXPECT_EQ(tokens[1], tokens[0]);
  EXPECT_EQ(tokens[2], tokens[0]);
  // A repeated token would make the service take the second launch for a retry of the first.
  EXPECT_NE(tokens[3], tokens[0]);
  EXPECT_EQ(transport.requests[2].body, transport.requests[0].body);
  EXPECT_EQ(transport.requests[3].body, transport.requests[0].body) << "same minute, same name";
}

TEST_F(ComputeTest, LaunchOutcomeFollowsTheAnswer) {
  HttpResponse cutShort = testing::httpResponse(200, R"({"id":"ocid1.ins)");
  // The status stays 200 while bodyError is set: the service accepted the launch, but the
  // connection broke during the body.
  cutShort.bodyError.emplace(Error("connection reset by peer"), TransportFailure::kEarlyEnd);
  struct Case {
    std::string_view name;
    std::function<void(testing::ScriptedTransport&)> answer;
    std::string_view errorStart;  // empty: launched
    std::optional<std::string> httpStatus;
  };
  // With a 200 the launch counts as made whatever the body holds. With a 302 the body decides: an
  // object is success, while text or a list is an error that still keeps the status line. The last
  // two are a refusal by the service and a connection that gave no answer.
  const Case cases[] = {
      {"created", [](auto& t) { t.answer(200, R"({"id":"i"})"); }, "", "200 OK"},
      {"created, empty body", [](auto& t) { t.answer(200, ""); }, "", "200 OK"},
      {"created, body not JSON", [](auto& t) { t.answer(200, "<html>"); }, "", "200 OK"},
      {"created, body cut short", [&](auto& t) { t.script.emplace_back(cutShort); }, "", "200 OK"},
      {"redirect with an instance", [](auto& t) { t.answer(302, R"({"id":"i"})"); }, "",
       "302 Found"},
      {"redirect without JSON", [](auto& t) { t.answer(302, "moved"); }, "parse error",
       "302 Found"},
      {"redirect with a list", [](auto& t) { t.answer(302, "[]"); },
       "the answer is not a JSON object", "302 Found"},
      {"out of capacity", [](auto& t) { t.answer(500, std::string(kCapacity)); },
       "Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError.",
       "500 Internal Server Error"},
      {"no answer", [](auto& t) { t.refuse("connection reset by peer"); },
       "connection reset by peer", std::nullopt},
  };
  for (const auto& c : cases) {
    // Drops whatever an earlier case left unused, so that the launch meets this case's answer
    // first.
    transport.script.clear();
    c.answer(transport);
    const LaunchOutcome outcome = launch(settings());
    EXPECT_EQ(statusLine(outcome), c.httpStatus) << c.name;
    if (c.errorStart.empty()) {
      EXPECT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error().message();
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.name;
      EXPECT_TRUE(outcome.error().message().starts_with(c.errorStart))
          << c.name << ": " << outcome.error().message();
    }
  }
}

TEST_F(ComputeTest, ACreatedInstanceIsNamedOnlyByAWholeDecodedAnswer) {
  // This body is complete JSON with both names in it, so bodyError alone can be the reason for
  // dropping them.
  HttpResponse cutShort = testing::httpResponse(200, R"({"id":"i","displayName":"n"})");
  cutShort.bodyError.emplace(Error("connection reset by peer"), TransportFailure::kEarlyEnd);
  struct Case {
    std::string_view name;
    HttpResponse answer;
    std::string id, displayName, domain;
  };
  // A missing or null member costs only itself: the id "i" is kept. A member of the wrong type
  // costs them all, so there the id is expected to be empty although the answer holds a readable
  // one.
  const Case cases[] = {
      {"whole",
       testing::httpResponse(200, R"({"id":"i","displayName":"n",)"
                                  R"("availabilityDomain":"AD-1","shape":"s"})"),
       "i", "n", "AD-1"},
      {"members missing", testing::httpResponse(200, R"({"id":"i","displayName":null})"), "i", "",
       ""},
      {"a member of the wrong type", testing::httpResponse(200, R"({"id":"i","displayName":7})"),
       "", "", ""},
      {"not JSON", testing::httpResponse(200, "<html>"), "", "", ""},
      {"cut short", cutShort, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transport.script.clear();
    transport.script.emplace_back(c.answer);
    const LaunchOutcome outcome = launch(settings());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    // Checked for each case, as the status line does not depend on the body.
    EXPECT_EQ(outcome->httpStatus, "200 OK");
    EXPECT_EQ(outcome->id, c.id);
    EXPECT_EQ(outcome->displayName, c.displayName);
    EXPECT_EQ(outcome->availabilityDomain, c.domain);
  }
}

TEST_F(ComputeTest, CapacityRefusalKeepsTheServiceMessage) {
  transport.answer(500, std::string(kCapacity));
  const LaunchOutcome outcome = launch(settings());
  ASSERT_FALSE(outcome.has_value());
  // The message is searched, not compared, because the service's words stand inside a longer error
  // text.
  EXPECT_NE(outcome.error().message().find("Out of host capacity"), std::string::npos)
      << outcome.error().message();
}

TEST_F(ComputeTest, ShapeSettingsThatAreNotNumbersSendNothing) {
  Config cfg = settings();
  // JSON has no way to write NaN, so building the body fails and createInstance returns before it
  // reaches the client.
  cfg.OCPUS = std::nanf("");
  const LaunchOutcome outcome = launch(cfg);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "json: unsupported value: NaN");
  // No request was made, so there is no answer whose status line could be kept.
  EXPECT_EQ(statusLine(outcome), std::nullopt);
  EXPECT_TRUE(transport.requests.empty());
}

}  // namespace
}  // namespace oci
