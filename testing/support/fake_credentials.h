// A credentials provider with fixed answers, any of which a test can turn into an error. The key
// is the test process's RSA key (test_keys.h) unless the test gives its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "keys/private_key.h"
#include "oci/credentials.h"
#include "support/test_keys.h"

namespace oci::testing {

class FakeCredentials final : public CredentialsProvider {
 public:
  Result<std::string> tenancyID() const override { return answer(tenancy); }
  Result<std::string> userID() const override { return answer(user); }
  Result<std::string> keyFingerprint() const override { return answer(fingerprint); }
  Result<std::string> region() const override { return answer(regionName); }
  Result<std::string> keyID() const override {
    if (keyIdError) return fail(*keyIdError);
    return tenancy + "/" + user + "/" + fingerprint;
  }
  Result<PrivateKey> privateKey() const override {
    ++privateKeyCalls;
    if (key) return key();
    return parsePrivateKey(rsaPkcs1Pem(), std::nullopt);
  }
  Result<AuthType> authType() const override { return auth; }

  std::string tenancy = "ocid1.tenancy.oc1..aaaaaaaatenancy";
  std::string user = "ocid1.user.oc1..aaaaaaaauser";
  std::string fingerprint = "20:3b:97:13:55:1c:5b:0d:d3:37:d8:50:4e:c5:3a:34";
  std::string regionName = "eu-frankfurt-1";
  std::optional<Error> keyIdError;
  AuthType auth{std::string(kUnknownAuthType), false, std::nullopt};
  // Replaces the test process's key; may return an error or a key of another kind.
  std::function<Result<PrivateKey>()> key;
  mutable int privateKeyCalls = 0;

 private:
  static Result<std::string> answer(const std::string& value) { return value; }
};

}  // namespace oci::testing
