/*
 * Drives readInstanceIdentity with a scripted transport that hands out prepared answers and
 * records the requests. The tests compare addresses, headers, timeouts and log lines, and follow
 * how `version` moves from unknown to the version that answered. The failure table also counts
 * requests, which shows when the fallback to version 1 must not happen.
 */
#include "credentials/instance_metadata.h"

#include <gtest/gtest.h>

#include "support/fake_instance.h"
#include "support/fakes.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

using testing::FakeInstance;
using testing::ScriptedTransport;

std::vector<std::string> urls(const ScriptedTransport& transport) {
  std::vector<std::string> sent;
  for (const auto& request : transport.requests) sent.push_back(request.url);
  return sent;
}

// The order counts, because the recorded addresses are compared as a whole list: the region comes
// first, then the documents in the order they are read.
const std::vector<std::string> kV2Urls = {
    "http://169.254.169.254/opc/v2/instance/region",
    "http://169.254.169.254/opc/v2/identity/cert.pem",
    "http://169.254.169.254/opc/v2/identity/key.pem",
    "http://169.254.169.254/opc/v2/identity/intermediate.pem",
};

TEST(InstanceMetadataTest, ReadsRegionAndCertificatesFromVersion2) {
  const FakeInstance instance;
  ScriptedTransport transport;
  instance.answerMetadata(transport);
  // Starts unknown, so the check for kV2 below shows that the read itself changed it.
  MetadataVersion version = MetadataVersion::kUnknown;

  const auto identity = readInstanceIdentity(transport, version, nullptr);
  ASSERT_TRUE(identity) << identity.error().message();
  EXPECT_EQ(identity->region, "iad");
  EXPECT_EQ(identity->leafCertificatePem, instance.leafPem);
  EXPECT_EQ(identity->leafKeyPem, instance.keyPem);
  EXPECT_EQ(identity->intermediateCertificatePem, instance.intermediatePem);
  EXPECT_EQ(version, MetadataVersion::kV2);
  EXPECT_EQ(urls(transport), kV2Urls);
  for (const auto& request : transport.requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(findHeader(request.headers, "Authorization"), "Bearer Oracle");
    EXPECT_EQ(request.timeout, kMetadataTimeout);
  }
}

TEST(InstanceMetadataTest, AnOldInstanceIsAskedOnVersion1FromThenOn) {
  const FakeInstance instance;
  ScriptedTransport transport;
  // Queued before the four good answers, so only the first request, for the region on version 2,
  // is refused.
  transport.answer(404, "Not Found");
  instance.answerMetadata(transport);
  MetadataVersion version = MetadataVersion::kUnknown;
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger debugLog(clock, sink);
  ASSERT_TRUE(readInstanceIdentity(transport, version, &debugLog));
  EXPECT_EQ(version, MetadataVersion::kV1);
  // Five lines for five requests: the refused one on version 2, then the region again and three
  // documents on version 1. Index 3 is therefore the private key's request, and its line must hold
  // the status and nothing of the body.
  ASSERT_EQ(sink.writes.size(), 5u);
  // The first 20 characters are what the logger puts in front of the message, and are left out of
  // the comparison.
  EXPECT_EQ(sink.writes[0].substr(20),
            "GET http://169.254.169.254/opc/v2/instance/region: 404 Not Found\n");
  EXPECT_EQ(sink.writes[3].substr(20),
            "GET http://169.254.169.254/opc/v1/identity/key.pem: 200 OK\n");

  // The second read gets the remembered version and needs just four more requests, which makes
  // nine in all. Only the very first of them went to version 2.
  instance.answerMetadata(transport);
  ASSERT_TRUE(readInstanceIdentity(transport, version, nullptr));
  const std::vector<std::string> sent = urls(transport);
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[0], kV2Urls[0]);
  for (size_t i = 1; i < sent.size(); ++i) {
    EXPECT_TRUE(sent[i].starts_with("http://169.254.169.254/opc/v1/")) << sent[i];
    EXPECT_EQ(findHeader(transport.requests[i].headers, "Authorization"), std::nullopt);
  }
}

TEST(InstanceMetadataTest, FailuresNameTheAddressAndWhatCameBack) {
  struct Case {
    const char* name;
    MetadataVersion known;
    std::function<void(ScriptedTransport&)> script;
    std::string message;
    size_t requests;
  };
  // Each case gives the version known beforehand, the queued answers, the full error text and the
  // number of requests. That number separates a failure reported at once from one reported after
  // trying the other version.
  const Case cases[] = {
      {"no answer is not asked again on version 1", MetadataVersion::kUnknown,
       [](ScriptedTransport& t) { t.refuse("Connection timed out after 10000 milliseconds"); },
       "can not read http://169.254.169.254/opc/v2/instance/region from the instance metadata "
       "service: Connection timed out after 10000 milliseconds",
       1},
      {"a known version 2 is not left for version 1", MetadataVersion::kV2,
       [](ScriptedTransport& t) { t.answer(500); },
       "can not read http://169.254.169.254/opc/v2/instance/region from the instance metadata "
       "service: 500 Internal Server Error",
       1},
      {"both versions refuse", MetadataVersion::kUnknown,
       [](ScriptedTransport& t) {
         // Two refusals are needed, one for each version. The message names the v1 address because
         // that request came last.
         t.answer(404);
         t.answer(404);
       },
       "can not read http://169.254.169.254/opc/v1/instance/region from the instance metadata "
       "service: 404 Not Found",
       2},
      {"an empty region", MetadataVersion::kUnknown,
       [](ScriptedTransport& t) { t.answer(200, " \n"); }, std::string(kMetadataEmptyRegion), 1},
      {"a later document", MetadataVersion::kUnknown,
       [](ScriptedTransport& t) {
         // Two good answers come first, so the failure falls on the third request. By then version
         // 2 is settled, and the 403 is reported without a fourth request.
         t.answer(200, "us-ashburn-1");
         t.answer(200, "cert");
         t.answer(403);
       },
       "can not read http://169.254.169.254/opc/v2/identity/key.pem from the instance metadata "
       "service: 403 Forbidden",
       3},
  };
  for (const auto& c : cases) {
    ScriptedTransport transport;
    c.script(transport);
    // A copy, because the read may update the version and the table is constant.
    MetadataVersion version = c.known;
    const auto identity = readInstanceIdentity(transport, version, nullptr);
    ASSERT_FALSE(identity) << c.name;
    EXPECT_EQ(identity.error().message(), c.message) << c.name;
    EXPECT_EQ(transport.requests.size(), c.requests) << c.name;
  }
}

}  // namespace
}  // namespace oci
