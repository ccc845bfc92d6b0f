#include "oci/signed_call.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "oci/client_info.h"
#include "support/fake_credentials.h"
#include "support/fakes.h"
#include "support/generated_keys.h"
#include "support/local_zone.h"
#include "support/scripted_transport.h"
#include "support/signature_check.h"

namespace oci {
namespace {

using testing::FakeClock;
using testing::FakeCredentials;
using testing::ScriptedTransport;

constexpr std::string_view kHost = "https://iaas.eu-frankfurt-1.oraclecloud.com";
constexpr std::string_view kCompartment = "ocid1.compartment.oc1..aaaaaaaacompartment";
constexpr std::string_view kLaunchBody =
    R"({"availabilityDomain":"Uocm:EU-FRANKFURT-1-AD-1","shape":"VM.Standard.A1.Flex"})";
// `printf '%s' "$kLaunchBody" | openssl dgst -sha256 -binary | base64`
constexpr std::string_view kLaunchBodySha256 = "MoNodzu5s4UVaQnKnpOodS4JdWLw7hGNF7MQwmJ0T80=";
constexpr std::string_view kLaunchReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance";

class SignedCallTest : public ::testing::Test {
 protected:
  ServiceEndpoint endpoint() {
    return ServiceEndpoint{"Compute",   std::string(kHost), "20160918", "oci-launcher/test",
                           credentials, transport,          clock,      std::nullopt,
                           nullptr};
  }

  static CallDetails ListInstances() {
    CallDetails call;
    call.method = "GET";
    call.operationPath = "/instances";
    call.query = {{"limit", "100"}, {"compartmentId", std::string(kCompartment)}};
    call.operationName = "ListInstances";
    call.referenceLink =
        "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/ListInstances";
    return call;
  }

  static CallDetails launchInstance() {
    CallDetails call;
    call.method = "POST";
    call.operationPath = "/instances";
    call.body = std::string(kLaunchBody);
    call.extraHeaders = {{"opc-retry-token", "retry-token-1"}};
    call.operationName = "LaunchInstance";
    call.referenceLink = std::string(kLaunchReference);
    return call;
  }

  const HttpRequest& sent(size_t index = 0) { return transport.requests.at(index); }
  std::string header(std::string_view name, size_t index = 0) {
    return std::string(findHeader(sent(index).headers, name).value_or("<absent>"));
  }

  FakeClock clock;  // Fri, 31 Jan 2025 09:42:05 GMT
  FakeCredentials credentials;
  ScriptedTransport transport;
};

bool isRequestId(const std::string& id) {
  return std::regex_match(id, std::regex("[0-9a-f]{32}"));
}

TEST_F(SignedCallTest, GetCarriesEveryHeaderOfTheTableAndASignatureOverDateTargetAndHost) {
  transport.answer(200, "[]");
  const CallOutcome outcome = signedCall(endpoint(), ListInstances());
  ASSERT_TRUE(outcome.status().has_value()) << outcome.status().error().message();
  ASSERT_TRUE(outcome.response() != nullptr);
  EXPECT_EQ(outcome.response()->body, "[]");
  EXPECT_FALSE(outcome.apiError() != nullptr);

  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(sent().method, "GET");
  const std::string url =
      "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances"
      "?compartmentId=ocid1.compartment.oc1..aaaaaaaacompartment&limit=100";
  EXPECT_EQ(sent().url, url);
  EXPECT_EQ(sent().body, std::nullopt);
  std::vector<std::string> names;
  for (const auto& h : sent().headers) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Date", "User-Agent", "Accept", "Content-Type",
                                             "opc-client-info", "opc-request-id",
                                             "opc-client-retries", "Authorization"}));
  EXPECT_EQ(header("Host"), "iaas.eu-frankfurt-1.oraclecloud.com");
  EXPECT_EQ(header("Date"), "Fri, 31 Jan 2025 09:42:05 GMT");
  EXPECT_EQ(header("User-Agent"), "oci-launcher/test");
  EXPECT_EQ(header("Accept"), "*/*");
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("opc-client-info"), "oci-launcher/" + std::string(clientVersion()));
  EXPECT_TRUE(isRequestId(header("opc-request-id"))) << header("opc-request-id");
  EXPECT_EQ(header("opc-client-retries"), "false");

  const std::string authorization = header("Authorization");
  EXPECT_TRUE(authorization.starts_with(
      "Signature version=\"1\",headers=\"date (request-target) host\",keyId=\"" +
      credentials.tenancy + "/" + credentials.user + "/" + credentials.fingerprint +
      "\",algorithm=\"rsa-sha256\",signature=\""))
      << authorization;
  EXPECT_TRUE(testing::verifiesWithTestKey(
      "date: Fri, 31 Jan 2025 09:42:05 GMT\n"
      "(request-target): get /20160918/instances"
      "?compartmentId=ocid1.compartment.oc1..aaaaaaaacompartment&limit=100\n"
      "host: iaas.eu-frankfurt-1.oraclecloud.com",
      testing::signatureItem(authorization)))
      << authorization;
}

TEST_F(SignedCallTest, PostAddsBodyHeadersAndTheOperationsOwnHeaders) {
  transport.answer(200, R"({"id":"ocid1.instance.oc1..new"})");
  CallDetails call = launchInstance();
  call.scheduleRetries = true;
  const CallOutcome outcome = signedCall(endpoint(), call);
  ASSERT_TRUE(outcome.status().has_value()) << outcome.status().error().message();

  EXPECT_EQ(sent().method, "POST");
  EXPECT_EQ(sent().url, "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances");
  EXPECT_EQ(sent().body, kLaunchBody);
  EXPECT_EQ(header("opc-client-retries"), "true");
  EXPECT_EQ(header("opc-retry-token"), "retry-token-1");
  EXPECT_EQ(header("Content-Length"), "79");
  EXPECT_EQ(header("X-Content-SHA256"), kLaunchBodySha256);
  const std::string authorization = header("Authorization");
  EXPECT_NE(authorization.find("headers=\"date (request-target) host content-length content-type "
                               "x-content-sha256\""),
            std::string::npos)
      << authorization;
  EXPECT_TRUE(
      testing::verifiesWithTestKey("date: Fri, 31 Jan 2025 09:42:05 GMT\n"
                                   "(request-target): post /20160918/instances\n"
                                   "host: iaas.eu-frankfurt-1.oraclecloud.com\n"
                                   "content-length: 79\n"
                                   "content-type: application/json\n"
                                   "x-content-sha256: " +
                                       std::string(kLaunchBodySha256),
                                   testing::signatureItem(authorization)));
}

TEST_F(SignedCallTest, DelegationTokenIsSentAndSignedAfterHost) {
  transport.answer(200, "[]");
  ServiceEndpoint delegated = endpoint();
  delegated.oboToken = "obo-token-value";
  ASSERT_TRUE(signedCall(delegated, ListInstances()).status().has_value());
  EXPECT_EQ(header("opc-obo-token"), "obo-token-value");
  EXPECT_NE(header("Authorization").find("headers=\"date (request-target) host opc-obo-token\""),
            std::string::npos);
}

TEST_F(SignedCallTest, EveryAttemptGetsANewRequestIdDateAndSignature) {
  transport.answer(500, R"({"code":"InternalError","message":"try again"})");
  transport.answer(200, "{}");
  const CallDetails call = launchInstance();
  EXPECT_FALSE(signedCall(endpoint(), call).status().has_value());
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(signedCall(endpoint(), call).status().has_value());

  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_TRUE(isRequestId(header("opc-request-id", 0)));
  EXPECT_TRUE(isRequestId(header("opc-request-id", 1)));
  EXPECT_NE(header("opc-request-id", 0), header("opc-request-id", 1));
  EXPECT_EQ(header("Date", 0), "Fri, 31 Jan 2025 09:42:05 GMT");
  EXPECT_EQ(header("Date", 1), "Fri, 31 Jan 2025 09:42:06 GMT");
  EXPECT_NE(header("Authorization", 0), header("Authorization", 1));
  // What the operation fixed stays the same.
  EXPECT_EQ(header("opc-retry-token", 1), "retry-token-1");
  EXPECT_EQ(sent(1).body, kLaunchBody);
  EXPECT_EQ(credentials.privateKeyCalls, 2);
}

TEST_F(SignedCallTest, ErrorAnswerBecomesAnApiErrorWithTheResponse) {
  transport.answer(500, R"({"code":"InternalError","message":"Out of host capacity."})",
                   {{"opc-request-id", "SERVICE-ID"}, {"Date", "Tue, 14 May 2024 09:05:00 GMT"}});
  const CallOutcome outcome = signedCall(endpoint(), launchInstance());
  ASSERT_FALSE(outcome.status().has_value());
  ASSERT_TRUE(outcome.response() != nullptr);
  EXPECT_EQ(outcome.response()->statusText, "500 Internal Server Error");
  ASSERT_TRUE(outcome.apiError() != nullptr);
  const ApiError& error = *outcome.apiError();
  EXPECT_EQ(outcome.status().error().message(), error.text());

  EXPECT_EQ(error.targetService, "Compute");
  EXPECT_EQ(error.statusCode, 500);
  EXPECT_EQ(error.code, "InternalError");
  EXPECT_EQ(error.opcRequestId, "SERVICE-ID");
  EXPECT_EQ(error.message, "Out of host capacity.");
  EXPECT_EQ(error.operationName, "LaunchInstance");
  EXPECT_EQ(error.requestEndpoint,
            "POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances");
  EXPECT_EQ(error.clientVersion, "oci-launcher/" + std::string(clientVersion()));
  EXPECT_EQ(error.operationReferenceLink, kLaunchReference);
  const std::string text = error.text();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError. "
            "Opc request id: SERVICE-ID. Message: Out of host capacity.");
}

TEST_F(SignedCallTest, OnlyStatuses400To599AreApiErrors) {
  for (const int status : {200, 201, 204, 302, 399, 400, 404, 429, 503, 599, 600}) {
    transport.answer(status, "{}");
    const CallOutcome outcome = signedCall(endpoint(), ListInstances());
    const bool error = status >= 400 && status <= 599;
    EXPECT_EQ(outcome.status().has_value(), !error) << status;
    EXPECT_EQ(outcome.apiError() != nullptr, error) << status;
    ASSERT_TRUE(outcome.response() != nullptr) << status;
    EXPECT_EQ(outcome.response()->statusCode, status);
  }
}

TEST_F(SignedCallTest, SuccessWhoseBodyCouldNotBeReadFailsWithTheResponse) {
  HttpResponse tooLong = testing::httpResponse(200, std::string(64, '['));
  tooLong.bodyError = Error("answer body exceeds 16777216 bytes");
  transport.script.emplace_back(tooLong);
  const CallOutcome outcome = signedCall(endpoint(), ListInstances());
  ASSERT_FALSE(outcome.status().has_value());
  EXPECT_EQ(outcome.status().error().message(), "answer body exceeds 16777216 bytes");
  ASSERT_TRUE(outcome.response() != nullptr);
  EXPECT_EQ(outcome.response()->statusCode, 200);
  EXPECT_FALSE(outcome.apiError() != nullptr);
}

TEST_F(SignedCallTest, FailuresWithoutAnAnswerKeepTheirTextAndHaveNoResponse) {
  FakeCredentials noKey;
  noKey.key = []() -> Result<PrivateKey> { return fail("failed to parse private key"); };
  FakeCredentials ecKey;
  ecKey.key = []() -> Result<PrivateKey> { return testing::generateEcKey(); };
  struct Case {
    std::string_view name;
    std::string host;
    const CredentialsProvider& credentials;
    std::optional<std::string> transportError;
    std::string_view error;
    size_t sent;
  };
  const Case cases[] = {
      {"host with a blank",
       "https://iaas.eu frankfurt.oraclecloud.com",
       credentials,
       {},
       "host is invalid. invalid character \" \" in host name "
       "\"iaas.eu frankfurt.oraclecloud.com\"",
       0},
      {"host with a path",
       "https://iaas.eu/1.oraclecloud.com",
       credentials,
       {},
       "host is invalid. unexpected \"/1.oraclecloud.com\" after the host name",
       0},
      {"key file unusable", std::string(kHost), noKey, {}, "failed to parse private key", 0},
      {"signature impossible",
       std::string(kHost),
       ecKey,
       {},
       "can not compute signature while signing the request the private key is not an RSA key: ",
       0},
      {"no answer", std::string(kHost), credentials, "Operation timed out after 60000 milliseconds",
       "Operation timed out after 60000 milliseconds", 1},
  };
  for (const auto& c : cases) {
    ScriptedTransport local;
    if (c.transportError) local.refuse(*c.transportError);
    ServiceEndpoint target{"Compute", c.host, "20160918",   "agent", c.credentials,
                           local,     clock,  std::nullopt, nullptr};
    const CallOutcome outcome = signedCall(target, ListInstances());
    ASSERT_FALSE(outcome.status().has_value()) << c.name;
    EXPECT_EQ(outcome.status().error().message(), c.error) << c.name;
    EXPECT_FALSE(outcome.response() != nullptr) << c.name;
    EXPECT_FALSE(outcome.apiError() != nullptr) << c.name;
    EXPECT_EQ(local.requests.size(), c.sent) << c.name;
  }
}

// Error texts end up in logs and notifications: none may carry what authenticates the user.
TEST_F(SignedCallTest, NoErrorTextHoldsTheSignatureTokenOrKey) {
  ServiceEndpoint delegated = endpoint();
  delegated.oboToken = "obo-SECRET-token";
  transport.answer(
      401,
      R"({"code":"NotAuthenticated","message":"The required information to complete authentication was not provided."})");
  transport.answer(400, "not json at all");
  std::vector<std::string> texts;
  for (int i = 0; i < 2; ++i)
    texts.push_back(signedCall(delegated, launchInstance()).status().error().message());
  ServiceEndpoint withUserInfo = delegated;
  withUserInfo.host = "https://admin:SECRET-password@iaas.example";
  texts.push_back(signedCall(withUserInfo, launchInstance()).status().error().message());

  const std::string pem = testing::rsaPkcs1Pem();
  const std::string keyLine = pem.substr(pem.find('\n') + 1, 64);  // a line of key material
  std::vector<std::string> secrets = {"obo-SECRET-token", "SECRET-password", "Authorization",
                                      "Signature version", keyLine};
  for (const auto& request : transport.requests) {
    secrets.push_back(testing::signatureItem(findHeader(request.headers, "Authorization").value()));
  }
  ASSERT_EQ(transport.requests.size(), 2u);
  for (const auto& text : texts) {
    for (const auto& secret : secrets) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
    }
  }
}

TEST_F(SignedCallTest, DebugLogHasOneLinePerAttemptWithoutHeadersOrBodies) {
  const testing::LocalZone zone("UTC0");
  testing::CapturingSink sink;
  Logger log(clock, sink);
  ServiceEndpoint debugged = endpoint();
  debugged.debugLog = &log;
  debugged.oboToken = "obo-token-value";
  transport.answer(200, "[]");
  transport.refuse("Connection refused");
  signedCall(debugged, launchInstance());
  signedCall(debugged, ListInstances());

  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[0],
            "2025/01/31 09:42:05 POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/"
            "instances: 200 OK (opc-request-id " +
                header("opc-request-id", 0) + ")\n");
  EXPECT_EQ(sink.writes[1],
            "2025/01/31 09:42:05 GET https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/"
            "instances?compartmentId=ocid1.compartment.oc1..aaaaaaaacompartment&limit=100: no "
            "answer: Connection refused (opc-request-id " +
                header("opc-request-id", 1) + ")\n");
}

}  // namespace
}  // namespace oci
