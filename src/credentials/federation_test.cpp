/*
 * Runs federate against a scripted transport and a fake clock, and makeSessionKey against real
 * OpenSSL. The fixture supplies a request with a real leaf certificate and key, so the tests can
 * check the exact body, the key id and the signature of what was sent. The last test feeds in
 * refusals and malformed answers and compares the error texts.
 */
#include "credentials/federation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "credentials/instance_certificate.h"
#include "credentials/instance_principals.h"
#include "support/fake_clients.h"
#include "support/fake_instance.h"
#include "support/fakes.h"
#include "support/signature_check.h"

namespace oci {
namespace {

using testing::FakeInstance;

class FederationTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  FederationRequest request() {
    // The last two values are plain words because federate only encodes them and does not parse
    // them. The leaf key must be real, since it signs. The returned request refers to the
    // fixture's leafKey and is valid only while the fixture lives.
    return {"iad", "ocid1.tenancy.oc1..t", leafDer, leafKey, "intermediate", "session-public"};
  }

  // Must stay the first of these members: the initialisers of leafDer and leafKey read from it.
  FakeInstance instance;
  std::string leafDer = testing::pemBytes(instance.leafPem);
  PrivateKey leafKey = *parsePrivateKey(instance.keyPem, std::nullopt);
};

TEST_F(FederationTest, SessionKeysAreFreshRsa2048Pairs) {
  const auto first = makeSessionKey();
  const auto second = makeSessionKey();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(EVP_PKEY_get_bits(first->key.get()), 2048);
  EXPECT_TRUE(EVP_PKEY_is_a(first->key.get(), "RSA"));
  const PrivateKey publicHalf = testing::publicKeyFromDer(first->publicDer);
  ASSERT_TRUE(publicHalf);
  // EVP_PKEY_eq gives 1 for a match, 0 for a difference and a negative number when the keys can
  // not be compared, so a plain truth test would accept failures.
  EXPECT_EQ(EVP_PKEY_eq(publicHalf.get(), first->key.get()), 1);
  EXPECT_NE(first->publicDer, second->publicDer);
}

TEST_F(FederationTest, TheLeafKeySignsTheCertificatesAndTheSessionKeyToTheAuthService) {
  // The expected token is built below from the same expiry, which lets its text be compared as a
  // whole.
  FakeInstance::answerFederation(transport, clock.wallNow() + std::chrono::minutes(20));
  const auto token = federate(request(), services);
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(token->text, FakeInstance::token(clock.wallNow() + std::chrono::minutes(20)));
  EXPECT_EQ(token->expires, clock.wallNow() + std::chrono::minutes(20));

  ASSERT_EQ(transport.requests.size(), 1u);
  const HttpRequest& sent = transport.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://auth.us-ashburn-1.oraclecloud.com/v1/x509");
  // Compares the whole text, so a changed member order or an added blank fails the test. The
  // fixture's plain words for the session key and the intermediate certificate appear here in
  // Base64.
  EXPECT_EQ(sent.body, R"({"certificate":")" + base64Encode(leafDer) +
                           R"(","publicKey":"c2Vzc2lvbi1wdWJsaWM=","intermediateCertificates":)"
                           R"(["aW50ZXJtZWRpYXRl"],"purpose":"DEFAULT",)"
                           R"("fingerprintAlgorithm":"SHA256"})");
  const std::string authorization(findHeader(sent.headers, "Authorization").value_or(""));
  EXPECT_EQ(testing::keyIdItem(authorization),
            "ocid1.tenancy.oc1..t/fed-x509-sha256/" + sha256Fingerprint(leafDer));
  // Checks the signature with the public key that belongs to the leaf key, which shows that the
  // session key did not sign this request.
  EXPECT_TRUE(testing::signedBy(sent, testing::testPublicKey().get()));
}

TEST_F(FederationTest, RefusalsAndUnusableAnswersSayWhatCameBack) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] {
         transport.answer(401, R"({"code":"NotAuthenticated","message":"Bad certificate."})");
       },
       "federation failed: Error returned by Auth Service. Http Status Code: 401. Error Code: "
       "NotAuthenticated. Opc request id: . Message: Bad certificate.\n"},
      {[&] { transport.refuse("Could not resolve proxy: nowhere"); },
       "federation failed: Could not resolve proxy: nowhere"},
      {[&] { transport.answer(200, R"({"token":5})"); },
       "the federation service answered without a usable token: no \"token\" text in its body"},
      {[&] { transport.answer(200, R"(["token"])"); },
       "the federation service answered without a usable token: no \"token\" text in its body"},
      {[&] { transport.answer(200, R"({"token":"opaque"})"); },
       "the federation service answered without a usable token: the token is not a JSON web "
       "token"},
  };
  for (const auto& [script, message] : cases) {
    // Each script queues one outcome and the call after it uses that one up, so the cases can
    // share a transport. This relies on federate sending a single request, without retries.
    script();
    const auto token = federate(request(), services);
    ASSERT_FALSE(token) << message;
    // Only the beginning is compared, so an error may carry more text after the expected part.
    EXPECT_TRUE(token.error().message().starts_with(message)) << token.error().message();
  }
}

}  // namespace
}  // namespace oci
