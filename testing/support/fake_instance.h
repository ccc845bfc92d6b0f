// An OCI instance's identity as its metadata service hands it out, and the tokens of the
// federation service, for unit tests that script the transport. The leaf's key is the test
// process's RSA key (test_keys.h), so signatures made with it verify with testPublicKey().
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "support/generated_keys.h"
#include "support/scripted_transport.h"
#include "support/test_keys.h"

namespace oci::testing {

struct FakeInstance {
  std::string region = "iad";
  std::string tenancy = "ocid1.tenancy.oc1..instancetenancy";
  std::string leafPem;
  std::string keyPem = rsaPkcs1Pem();
  std::string intermediatePem;

  FakeInstance() {
    const auto key = parsePrivateKey(keyPem, std::nullopt);
    if (!key) die("the test key");
    leafPem = certificatePem(*key,
                             {{"CN", "ocid1.instance.oc1.iad.fake"},
                              {"OU", "opc-instance:ocid1.instance.oc1.iad.fake"},
                              {"OU", "opc-tenant:" + tenancy}},
                             *key);
    intermediatePem = certificatePem(*key, {{"CN", "PKISVC Identity Intermediate"}}, *key);
  }

  // The four answers of a metadata read, in the order it asks.
  void answerMetadata(ScriptedTransport& transport) const {
    transport.answer(200, region + "\n");
    transport.answer(200, leafPem);
    transport.answer(200, keyPem);
    transport.answer(200, intermediatePem);
  }

  // A JSON web token that expires at `expires`; `id` tells tokens apart.
  static std::string token(std::chrono::system_clock::time_point expires,
                           std::string_view id = "1") {
    const auto urlPart = [](std::string_view json) {
      std::string text = base64Encode(json);
      while (!text.empty() && text.back() == '=') text.pop_back();
      for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
      return text;
    };
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count();
    return urlPart(R"({"alg":"RS256","typ":"JWT"})") + "." +
           urlPart(R"({"jti":")" + std::string(id) + R"(","exp":)" + std::to_string(seconds) +
                   "}") +
           ".c2ln";
  }

  static void answerFederation(ScriptedTransport& transport,
                               std::chrono::system_clock::time_point expires,
                               std::string_view id = "1") {
    transport.answer(200, R"({"token":")" + token(expires, id) + R"("})");
  }
};

}  // namespace oci::testing
