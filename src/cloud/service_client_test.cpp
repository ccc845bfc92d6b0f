/*
 * Runs ServiceClient against a scripted transport that hands out queued answers in order and keeps
 * the requests it received, while fake clock, sleeper and random source make waits and deadlines
 * exact. The first fixture signs with settings credentials, the derived one as the instance. For
 * the latter, metadata reads and the token request travel over the same transport, so their
 * answers must be queued ahead of the call's own and they count in every request index and total.
 */
#include "cloud/service_client.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "cloud/identity.h"
#include "credentials/instance_principals.h"
#include "credentials/settings_credentials.h"
#include "support/fake_clients.h"
#include "support/fake_environment.h"
#include "support/fake_instance.h"
#include "support/fakes.h"
#include "support/scripted_transport.h"
#include "support/signature_check.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// A complete service error with a code, used with statuses 500 and 503, which the default schedule
// repeats.
constexpr std::string_view kServerError =
    R"({"code":"InternalError","message":"Something broke."})";

// Protected inheritance still lets the test bodies, which derive from this fixture, pass *this to
// the helpers that take a FakeClients.
class ServiceClientTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  std::unique_ptr<ServiceClient> client(Service service) { return makeClient(service); }
};

TEST_F(ServiceClientTest, BuildingChecksTheCredentialsAndFindsTheRegionalHost) {
  EXPECT_EQ(client(Service::kCompute)->endpoint().host,
            "https://iaas.eu-frankfurt-1.oraclecloud.com");
  EXPECT_EQ(client(Service::kIdentity)->endpoint().host,
            "https://identity.eu-frankfurt-1.oci.oraclecloud.com");
  EXPECT_TRUE(transport.requests.empty()) << "building sends nothing";

  // Only the tenancy is empty, so the message must name that check, behind the prefix that
  // create() adds.
  const SettingsCredentials noTenancy("", "u", "eu-frankfurt-1", "f", testing::rsaPkcs1Pem());
  const auto refused = ServiceClient::create(Service::kCompute, noTenancy, services);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "can not create client, bad configuration: tenancy OCID can not be empty");
}

// How many requests one call of a fresh `service` client sends while every answer is a 500,
// under an operation whose own default is `operationDefault`.
size_t attemptsOfOneCall(testing::FakeClients& fakes, Service service,
                         const RetrySchedule& operationDefault) {
  // Tests call this repeatedly on the same fakes. One run can leave answers behind, two of ten
  // after eight attempts, so both lists start empty.
  fakes.transport.requests.clear();
  fakes.transport.script.clear();
  // More answers than the longest schedule uses, so the count returned is set by the schedule and
  // not by the script running out.
  for (int i = 0; i < 10; ++i) fakes.transport.answer(500, std::string(kServerError));
  const CallDetails list{.method = "GET", .operationPath = "/instances"};
  (void)fakes.makeClient(service)->call(list, operationDefault);
  return fakes.transport.requests.size();
}

// Whether a fresh `service` client stops sending after its tenth failed attempt, whatever its
// schedule.
bool opensItsBreaker(testing::FakeClients& fakes, Service service) {
  fakes.transport.requests.clear();
  fakes.transport.script.clear();
  // Enough for the longest case: when the environment turns retries on, eleven calls of eight
  // attempts could send 88 requests.
  for (int i = 0; i < 100; ++i) fakes.transport.answer(500, std::string(kServerError));
  auto client = fakes.makeClient(service);
  const CallDetails list{.method = "GET", .operationPath = "/instances"};
  // With single attempts and no breaker all eleven calls are sent, and the result is false. With
  // eight attempts per call, the first call sends eight, the second sends two more and is then
  // refused, and the remaining calls send nothing, which again makes ten.
  for (int i = 0; i < 11; ++i) (void)client->call(list, kSingleAttemptSchedule);
  return fakes.transport.requests.size() == 10;
}

TEST_F(ServiceClientTest, EnvironmentSetsSchedulesAndBreakers) {
  // Unset, each call follows its operation's default.
  EXPECT_EQ(attemptsOfOneCall(*this, Service::kCompute, kSingleAttemptSchedule), 1u);
  EXPECT_EQ(attemptsOfOneCall(*this, Service::kCompute, kDefaultRetrySchedule), 8u);
  EXPECT_TRUE(opensItsBreaker(*this, Service::kIdentity));
  EXPECT_FALSE(opensItsBreaker(*this, Service::kCompute));

  // The switches are read when a client is created. They take effect here because both helpers
  // build a fresh client; an existing one would keep its schedule and breaker.
  environment.set("OCI_SDK_DEFAULT_RETRY_ENABLED", "TRUE");
  environment.set("OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED", "True");
  EXPECT_EQ(attemptsOfOneCall(*this, Service::kCompute, kSingleAttemptSchedule), 8u);
  EXPECT_TRUE(opensItsBreaker(*this, Service::kCompute));

  environment.set("OCI_SDK_DEFAULT_RETRY_ENABLED", "false");
  environment.set("OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED", "FALSE");
  // Identity is used for the switched-off case because it has a breaker by default, so the result
  // shows that the switch removed it.
  EXPECT_EQ(attemptsOfOneCall(*this, Service::kIdentity, kDefaultRetrySchedule), 1u);
  EXPECT_FALSE(opensItsBreaker(*this, Service::kIdentity));
}

TEST_F(ServiceClientTest, DiscoveryRetriesServerErrorsEightTimesWithGrowingWaits) {
  for (int i = 0; i < 8; ++i) transport.answer(500, std::string(kServerError));
  random.fallback = 250;  // the random quarter second of every wait
  auto identity = client(Service::kIdentity);
  const auto domains = ListAvailabilityDomains(*identity, "ocid1.tenancy.oc1..t");
  ASSERT_FALSE(domains.has_value());
  EXPECT_TRUE(domains.error().message().starts_with(
      "failed to list availability domains: Error returned by Identity Service. Http Status "
      "Code: 500. Error Code: InternalError."))
      << domains.error().message();
  EXPECT_EQ(transport.requests.size(), 8u);
  // Seven waits lie between eight sends. Each is the doubled base plus 250 ms: 1000 + 250 at
  // first, 16000 + 250 for the fifth, and 30000 + 250 for the last two, where the base has reached
  // its cap.
  const std::vector<std::chrono::nanoseconds> waits{
      milliseconds(1250),  milliseconds(2250),  milliseconds(4250), milliseconds(8250),
      milliseconds(16250), milliseconds(30250), milliseconds(30250)};
  EXPECT_EQ(sleeper.sleeps, waits);
  EXPECT_EQ(sentHeader("opc-client-retries"), std::vector<std::string>(8, "true"));
  // A request id that stayed the same would mean that the first attempt's request was reused
  // instead of being built and signed again.
  const auto ids = sentHeader("opc-request-id");
  EXPECT_NE(ids[0], ids[1]) << "each attempt is formed anew";
  EXPECT_EQ(transport.requests[0].url,
            "https://identity.eu-frankfurt-1.oci.oraclecloud.com/20160918/"
            "availabilityDomains?compartmentId=ocid1.tenancy.oc1..t");
}

TEST_F(ServiceClientTest, DiscoveryStopsAtOnceOnErrorsThatDoNotPass) {
  struct Case {
    // A function instead of a list of answers, so that a row can queue plain answers, a refusal or
    // a failure of a chosen kind.
    std::function<void(testing::ScriptedTransport&)> script;
    size_t sent;
  };
  const Case cases[] = {
      {[](auto& t) { t.answer(401, R"({"code":"NotAuthenticated","message":"no"})"); }, 1},
      {[](auto& t) { t.answer(404, R"({"code":"NotAuthorizedOrNotFound","message":"no"})"); }, 1},
      {[](auto& t) { t.refuse("Get \"https://x\": SSL certificate problem"); }, 1},
      {[](auto& t) {
         // Queued directly in order to name the failure kind. kTimeout may pass by itself, so a
         // second request follows and takes the 200.
         t.script.emplace_back(
             std::unexpected(TransportError(Error("timed out"), TransportFailure::kTimeout)));
         t.answer(200, R"([{"name":"AD-1"}])");
       },
       2},
  };
  for (const auto& c : cases) {
    // The transport is shared by all rows, so the requests counted for one must not include those
    // of the row before.
    transport.requests.clear();
    transport.script.clear();
    c.script(transport);
    auto identity = client(Service::kIdentity);
    (void)ListAvailabilityDomains(*identity, "t");
    EXPECT_EQ(transport.requests.size(), c.sent);
  }
}

TEST_F(ServiceClientTest, RetriesSwitchedOffMakeOneAttemptAndSayItInTheHeader) {
  environment.set("OCI_SDK_DEFAULT_RETRY_ENABLED", "FaLsE");
  // A 503 would be repeated under the operation's default schedule; the single answer is enough
  // only because the switch allows one attempt.
  transport.answer(503, std::string(kServerError));
  auto identity = client(Service::kIdentity);
  EXPECT_FALSE(ListAvailabilityDomains(*identity, "t").has_value());
  EXPECT_EQ(sentHeader("opc-client-retries"), std::vector<std::string>{"false"});
}

TEST_F(ServiceClientTest, LimitedCallsKeepToTheirAttemptsTimesAndDeadline) {
  // With no random part, the wait after the first attempt is exactly 1000 ms, which the timeouts
  // below depend on.
  random.fallback = 0;
  auto identity = client(Service::kIdentity);
  std::vector<std::string> retried;
  // At the start 5500 ms are left, so the first attempt gets the full 5 s. The wait moves the fake
  // clock on by 1000 ms, which leaves 4500 ms for the second, less than perAttempt.
  identity->limitCalls({.maxAttempts = 2,
                        .perAttempt = seconds(5),
                        .deadline = clock.steadyNow() + milliseconds(5500),
                        .beforeRetry = [&](const CallDetails& call, const CallOutcome& before) {
                          // The response can be used without a null check because every attempt
                          // repeated in this test was answered with a 503.
                          retried.push_back(call.operationName + " after " +
                                            before.response()->statusText);
                        }});
  // The third answer stays queued. It shows that the attempts stopped at the limit, and it would
  // still be there for the late call below if that call were sent.
  for (int i = 0; i < 3; ++i) transport.answer(503, std::string(kServerError));
  EXPECT_FALSE(ListAvailabilityDomains(*identity, "t").has_value());
  ASSERT_EQ(transport.requests.size(), 2u) << "two attempts, not the schedule's eight";
  EXPECT_EQ(transport.requests[0].timeout, seconds(5));
  EXPECT_EQ(transport.requests[1].timeout, milliseconds(4500)) << "what is left of the deadline";
  EXPECT_EQ(retried,
            std::vector<std::string>{"ListAvailabilityDomains after 503 Service Unavailable"});

  // One second of waiting plus these five puts the clock 6 s after the start, past the deadline at
  // 5.5 s. The limits belong to the client, so they also bind this second call.
  clock.advance(seconds(5));
  const auto late = ListAvailabilityDomains(*identity, "t");
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(late.error().message().ends_with(kDeadlinePassed)) << late.error().message();
  EXPECT_EQ(transport.requests.size(), 2u) << "nothing sent once the deadline passed";
}

// "AD-1" to "AD-<count>".
std::vector<std::string> namesOneTo(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("AD-" + std::to_string(i));
  return names;
}

std::string listingOf(const std::vector<std::string>& names) {
  nlohmann::json answer = nlohmann::json::array();
  // The nested braces make an object with one member, {"name": ...}, not an array of two strings.
  for (const std::string& name : names) answer.push_back({{"name", name}});
  return answer.dump();
}

// A nameless or repeated name, or a list longer than any region's, would mean launches into no
// domain, or many into one.
TEST_F(ServiceClientTest, DiscoveryDecodesNamesInOrder) {
  // Named variables, because Case holds its body as a string_view: a temporary string would be
  // gone before the loop reads it.
  const std::string sixteenNames = listingOf(namesOneTo(16));
  const std::string seventeenNames = listingOf(namesOneTo(17));
  struct Case {
    std::string_view body;
    std::vector<std::string> names;  // when it decodes
    std::string_view error;          // otherwise
  };
  // Repeated names are dropped and the first appearance fixes the order, so AD-1, AD-2, AD-1,
  // AD-2, AD-3 becomes three names. An empty array and null both decode to an empty list without
  // an error. Sixteen names are accepted and seventeen refused, which pins both sides of the
  // limit. An element's index in a message counts from 0.
  const Case cases[] = {
      {R"([{"name":"AD-2","id":"x"},{"name":"AD-1"}])", {"AD-2", "AD-1"}, ""},
      {"[]", {}, ""},
      {"null", {}, ""},
      {R"([{"name":"AD-1"},{"name":"AD-2"},{"name":"AD-1"},{"name":"AD-2"},{"name":"AD-3"}])",
       {"AD-1", "AD-2", "AD-3"},
       ""},
      {R"([{},{},{}])",
       {},
       "failed to list availability domains: member \"name\" of element 0 is missing, null or "
       "empty"},
      {R"([{"name":"AD-1"},{"name":null}])",
       {},
       "failed to list availability domains: member \"name\" of element 1 is missing, null or "
       "empty"},
      {R"([{"name":"AD-1"},{"name":"AD-2"},{"name":""}])",
       {},
       "failed to list availability domains: member \"name\" of element 2 is missing, null or "
       "empty"},
      {sixteenNames, namesOneTo(16), ""},
      {seventeenNames,
       {},
       "failed to list availability domains: the answer lists 17 availability domains, more than "
       "any region has (16)"},
      {R"({"name":"AD-1"})",
       {},
       "failed to list availability domains: the answer is not a JSON array"},
      {R"([{"name":7}])",
       {},
       "failed to list availability domains: member \"name\" of element 0 is not a string"},
      {"<html>", {}, "failed to list availability domains: parse error at line 1, column 1"},
  };
  for (const auto& c : cases) {
    transport.answer(200, std::string(c.body));
    auto identity = client(Service::kIdentity);
    const auto domains = ListAvailabilityDomains(*identity, "t");
    if (c.error.empty()) {
      ASSERT_TRUE(domains.has_value()) << c.body << ": " << domains.error().message();
      EXPECT_EQ(*domains, c.names) << c.body;
    } else {
      ASSERT_FALSE(domains.has_value()) << c.body;
      // Only the beginning is compared, since the JSON library adds its own details after the
      // position of a parse error.
      EXPECT_TRUE(domains.error().message().starts_with(c.error)) << domains.error().message();
      // The exchange itself succeeded, so a decoding error still carries the status of the answer
      // it came from.
      EXPECT_EQ(domains.error().httpStatus, "200 OK") << c.body;
    }
  }
}

TEST_F(ServiceClientTest, OpenBreakerRefusesWithoutSending) {
  environment.set("OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED", "true");
  auto compute = client(Service::kCompute);
  const CallDetails launch{.method = "POST",
                           .operationPath = "/instances",
                           .body = std::string("{}"),
                           .operationName = "LaunchInstance"};
  // Each call makes a single attempt, so ten calls give the breaker ten failures. The 429 answers
  // count towards opening it just as server errors do.
  for (int i = 0; i < 10; ++i) {
    transport.answer(429, R"({"code":"TooManyRequests","message":"Out of host capacity."})");
    EXPECT_FALSE(compute->call(launch, kSingleAttemptSchedule).status().has_value());
  }
  // No answer is queued for this eleventh call. The breaker must stop it before the transport is
  // reached, so the request count stays at ten and there is no response to look at.
  const CallOutcome refused = compute->call(launch, kSingleAttemptSchedule);
  EXPECT_EQ(transport.requests.size(), 10u);
  EXPECT_FALSE(refused.response() != nullptr);
  EXPECT_TRUE(refused.status().error().message().starts_with(
      "circuit breaker is open, so this request was not sent to the  service."))
      << refused.status().error().message();
}

class InstancePrincipalClientTest : public ServiceClientTest {
 protected:
  InstancePrincipalClientTest() {
    credentials.auth = {std::string(kInstancePrincipal), true, std::nullopt};
  }

  // Signing as the credentials' authType says, as an attempt's choice does (signer.h).
  const Signer& signer() {
    signers.push_back(Signer::choose(credentials, credentials.authType(), services));
    return signers.back();
  }
  // Hides the base fixture's client() and signs with the Signer chosen for the current
  // credentials. On failure it returns null, so a test should check the pointer before using it.
  std::unique_ptr<ServiceClient> client(Service service) {
    auto made = ServiceClient::create(service, signer(), services);
    EXPECT_TRUE(made.has_value()) << made.error().message();
    return made ? std::move(*made) : nullptr;
  }

  // Scripts a metadata read and a federation whose token is `id`.
  void scriptRenewal(std::string_view id) {
    // A renewal takes five requests: four metadata reads followed by the federation request. After
    // a first renewal the federation request is therefore at index 4, and the first call is at
    // index 5.
    instance.answerMetadata(transport);
    testing::FakeInstance::answerFederation(transport, clock.wallNow() + minutes(20), id);
  }

  // The session key that the federation request at `index` offered.
  PrivateKey federatedKey(size_t index) const {
    // The request body is JSON whose publicKey member holds the key in base64-encoded DER. at()
    // throws if no request was made at that index.
    const auto body = nlohmann::json::parse(*transport.requests.at(index).body);
    return testing::publicKeyFromDer(*base64Decode(body["publicKey"].get<std::string>()));
  }

  const CallDetails list{
      .method = "GET", .operationPath = "/instances", .operationName = "ListInstances"};
  testing::FakeInstance instance;
  // A deque, because adding at its end leaves references to earlier elements valid. A growing
  // vector could move the signers while clients still refer to them.
  std::deque<Signer> signers;  // each outlives the clients made with it
};

TEST_F(InstancePrincipalClientTest, TheInstanceSignsInItsOwnNameInItsOwnRegion) {
  scriptRenewal("t1");
  auto compute = client(Service::kCompute);
  ASSERT_TRUE(compute);
  // The region comes from the instance's metadata; the settings credentials would have given
  // eu-frankfurt-1.
  EXPECT_EQ(compute->endpoint().host, "https://iaas.us-ashburn-1.oraclecloud.com");
  auto identity = client(Service::kIdentity);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->endpoint().host, "https://identity.us-ashburn-1.oci.oraclecloud.com");
  EXPECT_EQ(transport.requests.size(), 5u) << "the second client reuses the token";

  transport.answer(200, "[]");
  ASSERT_TRUE(compute->call(list, kSingleAttemptSchedule).status());
  const HttpRequest& sent = transport.requests.back();
  const std::string authorization(findHeader(sent.headers, "Authorization").value_or(""));
  EXPECT_EQ(testing::keyIdItem(authorization),
            "ST$" + testing::FakeInstance::token(clock.wallNow() + minutes(20), "t1"));
  // The signature must fit the key offered in the federation request at index 4, not the key from
  // the settings.
  EXPECT_TRUE(testing::signedBy(sent, federatedKey(4).get()));
  EXPECT_EQ(findHeader(sent.headers, "opc-obo-token"), std::nullopt);
}

TEST_F(InstancePrincipalClientTest, DelegationTokenGoesWithEveryRequestAndIsSigned) {
  credentials.auth = {std::string(kInstancePrincipalDelegation), true, "obo-token"};
  scriptRenewal("t1");
  auto compute = client(Service::kCompute);
  transport.answer(200, "[]");
  ASSERT_TRUE(compute->call(list, kSingleAttemptSchedule).status());
  const HttpRequest& sent = transport.requests.back();
  EXPECT_EQ(findHeader(sent.headers, "opc-obo-token"), "obo-token");
  // The token has to be in the signed header list as well as in the request; otherwise it could be
  // changed without breaking the signature.
  EXPECT_NE(findHeader(sent.headers, "Authorization")
                ->find("headers=\"date (request-target) host opc-obo-token\""),
            std::string::npos);
  EXPECT_TRUE(testing::signedBy(sent, federatedKey(4).get()));
}

TEST_F(InstancePrincipalClientTest, OnlyAConfigurationFileCanAskForThem) {
  // The same authentication type with its second member false is not honoured: the client falls
  // back to the settings' region, and no metadata is read.
  credentials.auth = {std::string(kInstancePrincipal), false, std::nullopt};
  EXPECT_EQ(client(Service::kCompute)->endpoint().host,
            "https://iaas.eu-frankfurt-1.oraclecloud.com");
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(InstancePrincipalClientTest, FailingToObtainThemEndsClientBuilding) {
  // Meets the first request of all, the read of the region, so create() fails before any token is
  // asked for.
  transport.refuse("Connection timed out after 10000 milliseconds");
  const auto made = ServiceClient::create(Service::kCompute, signer(), services);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(),
            "can not create client, instance-principal credentials: can not read "
            "http://169.254.169.254/opc/v2/instance/region from the instance metadata service: "
            "Connection timed out after 10000 milliseconds");
}

// The requests run as follows: 0 to 4 obtain the first token, 5 is the call answered with 401, 6
// to 10 obtain the new token, and 11 is the call sent again, twelve in all. The schedule allows
// one attempt, so the second send comes from send() and not from the retry loop.
TEST_F(InstancePrincipalClientTest, ARefusedTokenIsRenewedAndTheRequestSentAgain) {
  scriptRenewal("refused");
  auto compute = client(Service::kCompute);
  transport.answer(401, R"({"code":"NotAuthenticated","message":"Token expired."})");
  scriptRenewal("renewed");
  transport.answer(200, "[]");
  const CallOutcome outcome = compute->call(list, kSingleAttemptSchedule);
  ASSERT_TRUE(outcome.status()) << outcome.status().error().message();
  EXPECT_EQ(sleeper.sleeps, (std::vector<std::chrono::nanoseconds>{seconds(1)}));
  ASSERT_EQ(transport.requests.size(), 12u);
  // This token's expiry was worked out before the one-second wait moved the clock, so that second
  // is taken off again here.
  EXPECT_TRUE(testing::keyIdItem(*findHeader(transport.requests[5].headers, "Authorization"))
                  .ends_with(testing::FakeInstance::token(
                      clock.wallNow() - seconds(1) + minutes(20), "refused")));
  // Index 10 is the second federation request: the repeated call must be signed with the new
  // session key and not with the first one.
  EXPECT_TRUE(testing::signedBy(transport.requests[11], federatedKey(10).get()));
}

TEST_F(InstancePrincipalClientTest, ARequestIsSentAtMostThreeTimes) {
  scriptRenewal("t1");
  auto compute = client(Service::kCompute);
  // Five token requests and three sends make the eight requests expected below, with two waits
  // between the sends. No answer is not a refusal of the token, so nothing is renewed in between.
  for (int i = 0; i < 3; ++i) transport.refuse("Connection reset by peer");
  const CallOutcome unanswered = compute->call(list, kSingleAttemptSchedule);
  EXPECT_EQ(unanswered.status().error().message(), "Connection reset by peer");
  EXPECT_EQ(transport.requests.size(), 8u);
  EXPECT_EQ(sleeper.sleeps, (std::vector<std::chrono::nanoseconds>{seconds(1), seconds(1)}));

  // Other errors are the answer: no second send.
  transport.answer(404, R"({"code":"NotAuthorizedOrNotFound","message":"No."})");
  // The ninth request shows that the token is still in use and that a 404 ends the attempt after
  // one send.
  EXPECT_EQ(compute->call(list, kSingleAttemptSchedule).apiError()->statusCode, 404);
  EXPECT_EQ(transport.requests.size(), 9u);
}

}  // namespace
}  // namespace oci
