// The real transport against the fake cloud: trust anchors, proxies that fail, and what error
// texts may hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/curl_transport_test_util.h"
#include "support/generated_keys.h"

namespace oci::curl_transport_test {
namespace {

using testing::FakeEnvironment;
using testing::ScopedProxy;

TEST_F(CurlTransportTest, TrustAnchorFilesInDerAndPem) {
  fake.loadScenario({{"verify_signatures", false}});
  const testing::TempDir folder;
  const std::string other = testing::certificatePem(testing::generateEcKey());
  const std::string fakeCa = testing::pemBytes(*readTrustAnchors(fake.caPemPath()));
  const std::vector<std::string> files = {
      fake.caPemPath(), fake.caDerPath(),
      folder.write("bundle.pem", other + testing::pemOf("CERTIFICATE", fakeCa))};
  for (const std::string& file : files) {
    FakeEnvironment anchors{{std::string(kCertsPathVariable), file}};
    CurlTransport fresh(anchors);
    const auto response = fresh.send(get(kListUrl));
    ASSERT_TRUE(response) << file << ": " << response.error().message();
    EXPECT_EQ(response->statusCode, 200) << file;
  }
}

TEST_F(CurlTransportTest, UnknownCertificateAuthorityFailsTheHandshake) {
  fake.loadScenario({{"verify_signatures", false}});
  const testing::TempDir folder;
  const std::string otherCa =
      folder.write("other.pem", testing::certificatePem(testing::generateEcKey()));
  // Another CA as the only anchor; then the system store, which does not hold the fake's CA.
  std::vector<FakeEnvironment> environments(2);
  environments[0].variables[std::string(kCertsPathVariable)] = otherCa;
  for (const FakeEnvironment& anchors : environments) {
    CurlTransport fresh(anchors);
    const auto response = fresh.send(get(kListUrl));
    ASSERT_FALSE(response);
    EXPECT_TRUE(
        response.error().message().starts_with("Get \"" + kListUrl + "\": SSL certificate problem"))
        << response.error().message();
    EXPECT_EQ(response.error().failure(), TransportFailure::kOther) << "trying again cannot help";
  }
  EXPECT_EQ(fake.requests().size(), 0u);
  // The fake notes the failed handshake when the client's alert reaches it, which may be a
  // moment after the client has given up.
  const auto noted = [](const nlohmann::json& connections) {
    return std::ranges::all_of(connections, [](const nlohmann::json& connection) {
      return !connection["handshake_error"].is_null();
    });
  };
  nlohmann::json connections = fake.connections();
  for (int wait = 0; wait < 200 && !noted(connections); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connections = fake.connections();
  }
  ASSERT_EQ(connections.size(), 2u);
  for (const auto& connection : connections) {
    EXPECT_EQ(connection["tls"], false);
    EXPECT_FALSE(connection["handshake_error"].is_null());
  }
}

TEST_F(CurlTransportTest, UnusableTrustAnchorFileFailsEveryCallBeforeSending) {
  const testing::TempDir folder;
  const std::string key = folder.write("key.pem", testing::pkcs8Pem(testing::generateEcKey()));
  const std::string empty = folder.write("empty.pem", "");
  const std::string missing = folder / "missing.pem";
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {missing, "OCI_DEFAULT_CERTS_PATH: open " + missing + ": no such file or directory"},
      {folder.path(), "OCI_DEFAULT_CERTS_PATH: read " + folder.path() + ": is a directory"},
      {empty, "OCI_DEFAULT_CERTS_PATH: " + empty + " holds no certificate in DER or PEM form"},
      {key, "OCI_DEFAULT_CERTS_PATH: " + key + " holds no certificate in DER or PEM form"},
  };
  for (const Case& c : cases) {
    environment.variables[std::string(kCertsPathVariable)] = c.path;
    for (int call = 0; call < 2; ++call) {
      const auto response = transport.send(get(kListUrl));
      ASSERT_FALSE(response) << c.path;
      EXPECT_EQ(response.error().message(), "Get \"" + kListUrl + "\": " + c.reason);
    }
  }
  EXPECT_EQ(fake.connections().size(), 0u);
}

TEST_F(CurlTransportTest, TrustAnchorVariableSetLaterCountsFromTheNextCall) {
  fake.loadScenario({{"verify_signatures", false}});
  environment.variables.clear();
  EXPECT_FALSE(transport.send(get(kListUrl)));
  environment.variables[std::string(kCertsPathVariable)] = fake.caDerPath();
  const auto response = transport.send(get(kListUrl));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->statusCode, 200);
}

TEST_F(CurlTransportTest, ProxyFailuresEndTheCall) {
  struct Case {
    std::string name;
    std::string proxy;
    json scenario;
    std::string reason;
    TransportFailure failure;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort());
  const Case cases[] = {
      {"nothing listens", closed, json::object(), "Failed to connect to 127.0.0.1 port",
       TransportFailure::kTemporaryNetworkFailure},
      {"the proxy refuses the tunnel",
       fake.proxyUrl(),
       {{"refuse_connect", 403}},
       "CONNECT tunnel failed, response 403",
       TransportFailure::kOther},
  };
  for (const Case& c : cases) {
    fake.loadScenario(c.scenario);
    const ScopedProxy through(c.proxy);
    const auto response = transport.send(get(kListUrl));
    ASSERT_FALSE(response) << c.name;
    EXPECT_TRUE(response.error().message().starts_with("Get \"" + kListUrl + "\": " + c.reason))
        << c.name << ": " << response.error().message();
    EXPECT_EQ(response.error().failure(), c.failure) << c.name;
  }
}

TEST_F(CurlTransportTest, ErrorTextsHoldNoUserInfo) {
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort());
  struct Case {
    std::string proxy;
    std::string url;
  };
  const Case cases[] = {
      {"http://proxyuser:proxysecret@" + closed, kListUrl},
      {"proxyuser:proxysecret@" + closed, kListUrl},
      {"socks9://proxyuser:proxysecret@" + closed, kListUrl},
      {"http://" + closed, "https://urluser:urlsecret@" + kComputeHost + "/20160918/instances"},
      {"http://proxyuser:proxysecret@" + closed, "http://urluser:urlsecret@ntfy.test/alerts"},
  };
  for (const Case& c : cases) {
    const ScopedProxy through(c.proxy);
    const auto response = transport.send(get(c.url));
    ASSERT_FALSE(response) << c.proxy;
    const std::string& text = response.error().message();
    for (const char* secret : {"proxyuser", "proxysecret", "urluser", "urlsecret"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace oci::curl_transport_test
