// What the tests of the real transport share: the fake cloud, reached through the proxy
// variables and OCI_DEFAULT_CERTS_PATH as a user's proxy would be, and a few requests to it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "http/curl_transport.h"
#include "http/trust_anchors.h"
#include "support/fake_cloud.h"
#include "support/fake_environment.h"

namespace oci::curl_transport_test {

using nlohmann::json;
using namespace std::chrono_literals;

inline const std::string kComputeHost = "iaas.xx-test-1.example.test";
inline const std::string kIdentityHost = "identity.xx-test-1.oci.example.test";
inline const std::string kInstancesUrl = "https://" + kComputeHost + "/20160918/instances";
inline const std::string kListUrl =
    kInstancesUrl + "?compartmentId=ocid1.tenancy.oc1..t&limit=78&page=";
inline const std::string kDomainsUrl =
    "https://" + kIdentityHost + "/20160918/availabilityDomains?compartmentId=c";

inline HttpRequest get(const std::string& url, std::chrono::milliseconds timeout = 10s) {
  HttpRequest request{"GET", url, {}, std::nullopt};
  request.timeout = timeout;
  return request;
}

// A scenario without signature checks in which `operation` answers `queue` in turn.
inline json answers(const std::string& operation, const json& queue,
                    const json& extra = json::object()) {
  json scenario = extra;
  scenario["verify_signatures"] = false;
  scenario["operations"][operation]["answers"] = queue;
  return scenario;
}

// A loopback port that nothing listens on.
inline int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class CurlTransportTest : public ::testing::Test {
 protected:
  testing::FakeCloud fake;
  testing::ScopedProxy proxy{fake.proxyUrl()};
  testing::FakeEnvironment environment{{std::string(kCertsPathVariable), fake.caPemPath()}};
  CurlTransport transport{environment};
};

}  // namespace oci::curl_transport_test
