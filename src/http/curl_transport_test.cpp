// The real transport against the fake cloud: what goes on the wire and how answers are read.
#include "http/curl_transport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "support/curl_transport_test_util.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci::curl_transport_test {
namespace {

using testing::tlsHandshakes;

const std::string kLaunchBody =
    R"({"availabilityDomain":"AD-1","compartmentId":"c","displayName":"instance-1","shape":"s"})";
const std::string kKeyId = "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb";
const std::string kDate = "Tue, 14 May 2024 09:05:00 GMT";

const std::vector<std::string> kProtocols = {"h2", "http/1.1"};

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(size));
  return out;
}

std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

PrivateKey signingKey() {
  return *parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt);
}

// A request signed the way OCI wants it, by a signer of the test's own, so that the transport
// is seen to deliver the signed parts (target, host, body, headers) unchanged.
HttpRequest signedRequest(const std::string& method, const std::string& url,
                          std::optional<std::string> body = std::nullopt) {
  HttpRequest request{method, url, {{"Date", kDate}, {"Content-Type", "application/json"}}, body};
  const size_t hostStart = url.find("://") + 3;
  const size_t targetStart = url.find('/', hostStart);
  std::string names = "date (request-target) host";
  std::string text =
      "date: " + kDate + "\n(request-target): " + (method == "GET" ? "get " : "post ") +
      url.substr(targetStart) + "\nhost: " + url.substr(hostStart, targetStart - hostStart);
  if (body) {
    request.headers.push_back({"Content-Length", std::to_string(body->size())});
    request.headers.push_back({"X-Content-SHA256", base64(sha256(*body))});
    names += " content-length content-type x-content-sha256";
    text += "\ncontent-length: " + std::to_string(body->size()) +
            "\ncontent-type: application/json\nx-content-sha256: " + base64(sha256(*body));
  }
  const std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
  EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, signingKey().get());
  size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  EVP_DigestSign(context.get(), nullptr, &size, data, text.size());
  std::string signature(size, '\0');
  EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data,
                 text.size());
  signature.resize(size);
  request.headers.push_back(
      {"Authorization", "Signature version=\"1\",headers=\"" + names + "\",keyId=\"" + kKeyId +
                            "\",algorithm=\"rsa-sha256\",signature=\"" + base64(signature) + "\""});
  return request;
}

class OverEachProtocol : public CurlTransportTest,
                         public ::testing::WithParamInterface<std::string> {
 protected:
  void load(json scenario) {
    scenario["alpn"] = json::array({GetParam()});
    fake.loadScenario(scenario);
  }
};

std::string protocolName(const ::testing::TestParamInfo<std::string>& protocol) {
  return protocol.param == "h2" ? "Http2" : "Http1";
}

INSTANTIATE_TEST_SUITE_P(Alpn, OverEachProtocol, ::testing::ValuesIn(kProtocols), protocolName);

TEST_P(OverEachProtocol, SignedGetAndPostArriveAsSent) {
  load({{"keys", {{kKeyId, testing::publicKeyPem(signingKey())}}}});
  const std::vector<HttpRequest> sent = {signedRequest("GET", kListUrl),
                                         signedRequest("POST", kInstancesUrl, kLaunchBody)};
  std::vector<HttpResponse> responses;
  for (const HttpRequest& request : sent) {
    auto response = transport.send(request);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->statusText, "200 OK") << response->body;
    EXPECT_TRUE(findHeader(response->headers, "opc-request-id"));
    EXPECT_FALSE(response->bodyError);
    responses.push_back(std::move(*response));
  }
  EXPECT_EQ(json::parse(responses[1].body)["displayName"], "instance-1");
  const json received = fake.requests();
  ASSERT_EQ(received.size(), 2u);
  for (size_t i = 0; i < sent.size(); ++i) {
    const json& r = received[i];
    EXPECT_EQ(r["signature"]["valid"], true) << r["signature"]["reason"];
    EXPECT_EQ(r["protocol"], GetParam());
    EXPECT_EQ(r["method"], sent[i].method);
    EXPECT_EQ("https://" + r["host"].get<std::string>() + r["target"].get<std::string>(),
              sent[i].url);
    EXPECT_EQ(r["body"], sent[i].body.value_or(""));
    // Nothing of libcurl's own beyond Host: no Accept, Expect or form Content-Type.
    std::set<std::string> expected;
    for (const HttpHeader& header : sent[i].headers) expected.insert(asciiLower(header.name));
    std::set<std::string> names;
    for (const auto& header : r["headers"]) names.insert(asciiLower(header[0].get<std::string>()));
    names.erase("host");
    EXPECT_EQ(names, expected);
  }
  for (const auto& connection : fake.connections()) {
    for (const auto& header : connection["connect_headers"]) {
      EXPECT_NE(asciiLower(header[0].get<std::string>()), "authorization")
          << "the proxy saw the signature";
    }
  }
}

TEST_P(OverEachProtocol, LaterCallsReuseTheConnection) {
  load({{"verify_signatures", false}});
  for (const HttpRequest& request :
       {get(kListUrl), signedRequest("POST", kInstancesUrl, kLaunchBody), get(kDomainsUrl),
        get(kListUrl), get(kDomainsUrl)}) {
    const auto response = transport.send(request);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->statusCode, 200);
  }
  const json connections = fake.connections();
  EXPECT_EQ(tlsHandshakes(connections, kComputeHost), 1) << connections.dump();
  EXPECT_EQ(tlsHandshakes(connections, kIdentityHost), 1) << connections.dump();
  EXPECT_EQ(connections.size(), 2u) << connections.dump();
}

TEST_P(OverEachProtocol, BrokenAnswers) {
  struct Case {
    std::string name;
    json answer;
    bool answered;       // an HttpResponse with a bodyError rather than an error
    std::string reason;  // what the error text says after the request
    TransportFailure failure;
  };
  const Case cases[] = {
      {"dropped before answering",
       {{"drop", true}},
       false,
       "",
       TransportFailure::kBrokenConnection},
      {"dropped in the middle of the body",
       {{"huge_body", 100000}, {"drop_mid_body", true}},
       true,
       "",
       TransportFailure::kEarlyEnd},
      {"no answer in time",
       {{"delay", 3}},
       false,
       "Operation timed out after",
       TransportFailure::kTimeout},
      {"body stalls past the time limit",
       {{"huge_body", 100000}, {"body_delay", 3}},
       true,
       "Operation timed out after",
       TransportFailure::kTimeout},
  };
  for (const Case& c : cases) {
    load(answers("ListInstances", json::array({c.answer})));
    const auto response = transport.send(get(kListUrl, 1s));
    const std::string prefix = "Get \"" + kListUrl + "\": " + c.reason;
    if (c.answered) {
      ASSERT_TRUE(response) << c.name << ": " << response.error().message();
      ASSERT_TRUE(response->bodyError) << c.name;
      EXPECT_EQ(response->statusCode, 200) << c.name;
      EXPECT_LT(response->body.size(), 100000u) << c.name;
      EXPECT_TRUE(response->bodyError->message().starts_with(prefix))
          << c.name << ": " << response->bodyError->message();
      EXPECT_EQ(response->bodyError->failure(), c.failure) << c.name;
    } else {
      ASSERT_FALSE(response) << c.name;
      EXPECT_TRUE(response.error().message().starts_with(prefix))
          << c.name << ": " << response.error().message();
      EXPECT_EQ(response.error().failure(), c.failure) << c.name;
    }
  }
}

TEST_F(CurlTransportTest, ABodyIsNeverSentTwice) {
  // Over HTTP/1.1 a dead reused connection is noticed only when the next request is on it.
  fake.loadScenario(answers("LaunchInstance", json::array({json::object(), {{"drop", true}}}),
                            {{"alpn", {"http/1.1"}}}));
  ASSERT_TRUE(transport.send(signedRequest("POST", kInstancesUrl, kLaunchBody)));
  const auto dropped = transport.send(signedRequest("POST", kInstancesUrl, kLaunchBody));
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().message(),
            "Post \"" + kInstancesUrl + "\": " + std::string(kClosedBeforeAnswerText));
  EXPECT_EQ(fake.requests().size(), 2u);
}

TEST_P(OverEachProtocol, TlsHandshakeHasItsOwnLimit) {
  CurlTransport impatient(environment, {.tlsHandshake = 1s});
  load({{"verify_signatures", false}, {"handshake_delay", 3}});
  const auto stalled = impatient.send(get(kListUrl, 10s));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().message(),
            "Get \"" + kListUrl + "\": TLS handshake timed out after 1000 milliseconds");
  EXPECT_EQ(stalled.error().failure(), TransportFailure::kTimeout);
  // Waiting for the answer after the handshake is not part of that limit.
  load(answers("ListInstances", json::array({{{"delay", 2}}})));
  const auto slow = impatient.send(get(kListUrl, 10s));
  ASSERT_TRUE(slow) << slow.error().message();
  EXPECT_EQ(slow->statusCode, 200);
}

TEST_P(OverEachProtocol, BodyLimits) {
  struct Case {
    std::string name;
    int status;
    size_t size;
    size_t kept;
    std::string bodyError;
  };
  const Case cases[] = {
      {"error body past its limit is cut", 500, kMaxErrorBodyBytes + 4096, kMaxErrorBodyBytes, ""},
      {"success body at its limit", 200, kMaxSuccessBodyBytes, kMaxSuccessBodyBytes, ""},
      {"success body past its limit", 200, kMaxSuccessBodyBytes + 1, kMaxSuccessBodyBytes,
       "answer body exceeds 16777216 bytes"},
  };
  for (const Case& c : cases) {
    load(answers("ListInstances", json::array({{{"status", c.status}, {"huge_body", c.size}}})));
    const auto response = transport.send(get(kListUrl));
    ASSERT_TRUE(response) << c.name << ": " << response.error().message();
    EXPECT_EQ(response->statusCode, c.status) << c.name;
    EXPECT_EQ(response->body.size(), c.kept) << c.name;
    EXPECT_EQ(response->bodyError ? response->bodyError->message() : "", c.bodyError) << c.name;
  }
}

TEST_F(CurlTransportTest, ConnectionIsClosedAfterACutErrorBody) {
  fake.loadScenario(answers("ListInstances",
                            json::array({{{"status", 500}, {"huge_body", 2 * kMaxErrorBodyBytes}}}),
                            {{"alpn", {"http/1.1"}}}));
  ASSERT_TRUE(transport.send(get(kListUrl)));
  ASSERT_TRUE(transport.send(get(kListUrl)));
  EXPECT_EQ(tlsHandshakes(fake.connections(), kComputeHost), 2);
}

TEST_P(OverEachProtocol, StatusText) {
  load(answers("ListInstances",
               json::array({{{"status", 500}, {"reason", "Out Of Luck"}}, {{"status", 429}}})));
  const auto withReason = transport.send(get(kListUrl));
  const auto standard = transport.send(get(kListUrl));
  ASSERT_TRUE(withReason && standard);
  // HTTP/2 carries no reason phrase: the standard one stands in.
  EXPECT_EQ(withReason->statusText,
            GetParam() == "h2" ? "500 Internal Server Error" : "500 Out Of Luck");
  EXPECT_EQ(standard->statusText, "429 Too Many Requests");
}

TEST_F(CurlTransportTest, RedirectsAreAnswersNotFollowed) {
  fake.loadScenario(answers(
      "ListInstances", json::array({{{"status", 302}, {"headers", {{"Location", kDomainsUrl}}}}})));
  const auto response = transport.send(get(kListUrl));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->statusText, "302 Found");
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(CurlTransportTest, PlainHttpGoesThroughTheForwardProxy) {
  HttpRequest post{"POST", "http://ntfy.test/alerts", {{"Markdown", "yes"}}, "## Done"};
  const auto response = transport.send(post);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->statusCode, 200);
  EXPECT_EQ(json::parse(response->body)["message"], "## Done");
  const json requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["operation"], "ntfy");
  EXPECT_EQ(requests[0]["tls"], false);
  EXPECT_EQ(fake.connections()[0]["kind"], "forward");
}

// A URL's user-info ("user:password@", percent-decoded) goes to the server as Basic
// authentication, over http as over https; a request's own Authorization header replaces it.
TEST_F(CurlTransportTest, UserInfoIsSentAsBasicAuthentication) {
  struct Case {
    std::string url;
    std::vector<HttpHeader> headers;
    std::string authorization;
  };
  const Case cases[] = {
      {"http://ann:pa%3Ass@ntfy.test/alerts", {}, "Basic " + base64("ann:pa:ss")},
      {"https://ann:pa%3Ass@ntfy.test/alerts", {}, "Basic " + base64("ann:pa:ss")},
      {"https://ann:secret@ntfy.test/alerts", {{"Authorization", "Bearer tk_1"}}, "Bearer tk_1"},
  };
  for (const Case& c : cases) {
    fake.reset();
    const auto response = transport.send({"POST", c.url, c.headers, "hello"});
    ASSERT_TRUE(response) << c.url << ": " << response.error().message();
    const json requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u) << c.url;
    std::vector<std::string> sent;
    for (const auto& header : requests[0]["headers"]) {
      if (asciiLower(header[0].get<std::string>()) == "authorization") sent.push_back(header[1]);
    }
    EXPECT_EQ(sent, std::vector<std::string>{c.authorization}) << c.url;
  }
}

TEST_F(CurlTransportTest, MalformedRequestsAreRefusedBeforeSending) {
  struct Case {
    HttpRequest request;
    std::string error;
  };
  const Case cases[] = {
      {{"GET", kListUrl, {{"Authorization", "Signature x\r\nInjected: 1"}}, std::nullopt},
       "Get \"" + kListUrl + "\": invalid header field value for \"Authorization\""},
      {{"GET", kListUrl, {{"Bad Name", "v"}}, std::nullopt},
       "Get \"" + kListUrl + "\": invalid header field name \"Bad Name\""},
      {{"GE T", kListUrl, {}, std::nullopt}, "Ge t \"" + kListUrl + "\": invalid method \"GE T\""},
  };
  for (const Case& c : cases) {
    const auto response = transport.send(c.request);
    ASSERT_FALSE(response) << c.error;
    EXPECT_EQ(response.error().message(), c.error);
  }
  EXPECT_EQ(fake.connections().size(), 0u);
}

}  // namespace
}  // namespace oci::curl_transport_test
