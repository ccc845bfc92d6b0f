/*
 * Drives an instance-principal session through obtaining, reusing, renewing and losing its token,
 * against a scripted transport and a clock moved by hand. A renewal takes five requests: four
 * metadata reads, then the federation call that brings the token. The tests queue the answers,
 * call ensureFresh, then use the key ID and the number of recorded requests to tell a renewal from
 * the reuse of a held token. The steps of a test share clock, transport and session, so the order
 * of advancing, scripting and calling matters.
 */
#include "credentials/instance_principals.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "credentials/instance_certificate.h"
#include "support/fake_clients.h"
#include "support/fake_instance.h"
#include "support/fakes.h"
#include "support/signature_check.h"

namespace oci {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using testing::FakeInstance;

class InstancePrincipalsTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // Scripts one whole renewal: the metadata read and a token living `life` from now.
  void scriptRenewal(minutes life, std::string_view id) {
    // Answers are queued in the order the session asks for them. The expiry counts from the clock
    // at this call, so a test that models a later renewal must advance the clock first and script
    // afterwards.
    instance.answerMetadata(transport);
    FakeInstance::answerFederation(transport, clock.wallNow() + life, id);
  }

  std::string currentToken() const {
    // On failure the error's text takes the place of the key ID, so a failed comparison prints why
    // there is no token.
    const auto keyID = session.keyID();
    return keyID ? *keyID : keyID.error().message();
  }

  // The session key matches the public key of the last federation request.
  bool sessionKeyWasFederated() const {
    // Looks at the last request recorded, so it is meaningful only straight after a renewal, when
    // that request is the federation call and has a body.
    const auto body = nlohmann::json::parse(*transport.requests.back().body);
    const auto publicDer = base64Decode(body["publicKey"].get<std::string>());
    const auto key = session.sessionKey();
    // EVP_PKEY_eq gives negative values for keys it can not compare, which a plain truth test
    // would take for a match.
    return publicDer && key &&
           EVP_PKEY_eq(testing::publicKeyFromDer(*publicDer).get(), key->get()) == 1;
  }

  FakeInstance instance;
  // A reference, so assigning a new session to it resets instancePrincipals itself.
  InstancePrincipalSession& session = instancePrincipals;
};

TEST_F(InstancePrincipalsTest, ObtainsOnceThenSignsWithTheSessionKey) {
  scriptRenewal(minutes(20), "first");
  ASSERT_TRUE(session.ensureFresh(services));
  ASSERT_EQ(transport.requests.size(), 5u);
  EXPECT_EQ(session.region(), "iad");
  EXPECT_EQ(session.tenancy(), instance.tenancy);
  EXPECT_EQ(currentToken(), "ST$" + FakeInstance::token(clock.wallNow() + minutes(20), "first"));
  EXPECT_TRUE(sessionKeyWasFederated());

  const InstancePrincipalCredentials principals(session, services);
  EXPECT_TRUE(checkCredentials(principals));
  EXPECT_EQ(principals.region(), "iad");
  EXPECT_EQ(transport.requests.size(), 5u) << "a fresh token is used as it is";
}

TEST_F(InstancePrincipalsTest, RenewsNearTheExpiryAndAfterARefusal) {
  struct Case {
    minutes life;
    seconds quiet;  // still in use this long after it came
  };
  // The 20-minute token is due with 5 minutes left, the 4-minute one with 2 left, half its life. A
  // fixed 5-minute margin would make the short token due as soon as it came.
  for (const Case c : {Case{minutes(20), minutes(15)}, Case{minutes(4), minutes(2)}}) {
    session = InstancePrincipalSession();
    transport.requests.clear();
    scriptRenewal(c.life, "old");
    ASSERT_TRUE(session.ensureFresh(services));
    const std::string old = currentToken();

    // Stops one second short, at 14:59 in the first case, where the old token must still serve;
    // the next second makes it due.
    clock.advance(c.quiet - seconds(1));
    ASSERT_TRUE(session.ensureFresh(services));
    EXPECT_EQ(currentToken(), old);
    clock.advance(seconds(1));
    scriptRenewal(c.life, "new");
    ASSERT_TRUE(session.ensureFresh(services));
    EXPECT_NE(currentToken(), old);
    EXPECT_EQ(transport.requests.size(), 10u) << "metadata read anew";
    EXPECT_TRUE(sessionKeyWasFederated()) << "a new session key";
  }

  const std::string beforeRefusal = currentToken();
  // The held token has just come and has four minutes to live, so without this call it would be
  // reused and no renewal would take place.
  session.invalidate();
  scriptRenewal(minutes(20), "after-401");
  ASSERT_TRUE(session.ensureFresh(services));
  EXPECT_NE(currentToken(), beforeRefusal);
}

TEST_F(InstancePrincipalsTest, AFailedEarlyRenewalKeepsTheTokenUntilItExpires) {
  scriptRenewal(minutes(20), "only");
  ASSERT_TRUE(session.ensureFresh(services));
  const std::string token = currentToken();

  // At minute 16 of 20 a renewal is due but fails; the old token has four minutes left, so
  // ensureFresh still succeeds.
  clock.advance(minutes(16));
  transport.refuse("Connection refused");
  EXPECT_TRUE(session.ensureFresh(services));
  EXPECT_EQ(currentToken(), token);

  // Minute 20 is the exact moment of expiry, and the token no longer counts.
  clock.advance(minutes(4));
  transport.refuse("Connection refused");
  const InstancePrincipalCredentials principals(session, services);
  const auto keyID = principals.keyID();
  ASSERT_FALSE(keyID);
  EXPECT_EQ(keyID.error().message(),
            "can not renew the instance-principal security token: can not read "
            "http://169.254.169.254/opc/v2/instance/region from the instance metadata service: "
            "Connection refused");

  session.invalidate();
  // Back at minute 10 the token would have ten minutes left, so this failure comes from invalidate
  // and not from the expiry.
  clock.advance(-minutes(10));
  transport.refuse("Connection refused");
  EXPECT_FALSE(session.ensureFresh(services)) << "a refused token is not kept";
}

TEST_F(InstancePrincipalsTest, UnusableIdentitiesAndTokensSayWhatFailed) {
  const auto key = parsePrivateKey(instance.keyPem, std::nullopt);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool federates;
    std::string message;
  };
  const Case cases[] = {
      {"no tenancy",
       [&] {
         instance.leafPem = testing::certificatePem(*key, {{"CN", "x"}}, *key);
       },
       false, std::string(kNoTenancy)},
      {"bad leaf", [&] { instance.leafPem = "garbage"; }, false,
       "the leaf certificate is not a PEM X.509 certificate"},
      {"bad intermediate", [&] { instance.intermediatePem = instance.keyPem; }, false,
       "the intermediate certificate is not a PEM X.509 certificate"},
      {"bad key", [&] { instance.keyPem = "no key"; }, false,
       "the instance's private key: PEM data was not found in buffer"},
      {"expired on arrival", [] {}, true,
       "the federation service gave a token that expired at Fri, 31 Jan 2025 09:42:05 GMT, not "
       "after this machine's time Fri, 31 Jan 2025 09:42:05 GMT; check the system clock"},
  };
  for (const auto& c : cases) {
    // Each case starts from a whole instance; the change must come after this reset and before the
    // answers are made from the instance.
    instance = FakeInstance();
    c.change();
    instance.answerMetadata(transport);
    // The token expires at the present moment, which already counts as expired.
    if (c.federates) FakeInstance::answerFederation(transport, clock.wallNow());
    const size_t before = transport.requests.size();
    const auto ready = session.ensureFresh(services);
    ASSERT_FALSE(ready) << c.name;
    EXPECT_EQ(ready.error().message(), c.message) << c.name;
    // Requests pile up over the cases, hence the difference: an unusable identity stops after the
    // four metadata reads, before any federation call.
    EXPECT_EQ(transport.requests.size() - before, c.federates ? 5u : 4u) << c.name;
    transport.script.clear();
  }
}

}  // namespace
}  // namespace oci
