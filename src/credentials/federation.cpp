/*
 * Trades an instance's certificates for a security token. federate builds credentials around the
 * leaf's private key, posts the JSON from federationBody through signedCall and takes the token
 * out of the answer. The session key pair has to exist before that: makeSessionKey makes it, only
 * its public half travels in the request, and the caller keeps the private half for signing later
 * calls. Failures come back as errors worded by the formats in the header.
 */
#include "credentials/federation.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/base64.h"
#include "base/format.h"
#include "base/json_body.h"
#include "base/json_writer.h"
#include "base/openssl_handle.h"
#include "credentials/instance_certificate.h"
#include "oci/client_info.h"
#include "oci/signed_call.h"

namespace oci {
namespace {

constexpr int kSessionKeyBits = 2048;

// What signs the federation request: the leaf's key, named by the leaf's fingerprint.
class LeafKeyCredentials : public CredentialsProvider {
 public:
  // Members are initialised in the order of their declaration, not of this list, so fingerprint_
  // must stay declared before keyID_, which is built from it.
  explicit LeafKeyCredentials(const FederationRequest& request)
      : request_(request),
        fingerprint_(sha256Fingerprint(request.leafDer)),
        keyID_(request.tenancy + "/fed-x509-sha256/" + fingerprint_) {}

  Result<std::string> tenancyID() const override { return request_.tenancy; }
  Result<std::string> userID() const override { return std::string(); }
  Result<std::string> keyFingerprint() const override { return fingerprint_; }
  Result<std::string> region() const override { return request_.region; }
  Result<std::string> keyID() const override { return keyID_; }
  Result<PrivateKey> privateKey() const override { return shareKey(request_.leafKey); }
  Result<AuthType> authType() const override {
    return AuthType{std::string(kUnknownAuthType), false, std::nullopt};
  }

 private:
  // Held by reference, so the request must outlive these credentials. In federate it does, since
  // the caller's request lasts for the whole call.
  const FederationRequest& request_;
  std::string fingerprint_;
  std::string keyID_;
};

// Peeks at the newest error and leaves it in OpenSSL's queue. The lookup gives null for a code
// without a text, and a std::string must not be made from null.
std::string openSslReason() {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  return reason != nullptr ? reason : "no reason given";
}

}  // namespace

Result<SessionKey> makeSessionKey() {
  const OpenSslErrorScope errorScope;
  PrivateKey key(EVP_RSA_gen(kSessionKeyBits));
  if (!key) return fail(format(kSessionKeyFailed, {openSslReason()}));
  // Starting from null makes i2d_PUBKEY allocate the buffer itself, so it has to be released with
  // OPENSSL_free once the string has copied the bytes.
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key.get(), &der);
  if (length <= 0) return fail(format(kSessionKeyFailed, {openSslReason()}));
  SessionKey session{std::move(key),
                     std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length))};
  OPENSSL_free(der);
  return session;
}

// The DER values are binary and go in as Base64. The intermediate certificate sits in an array
// although there is just one.
std::string federationBody(const FederationRequest& request) {
  JsonWriter writer;
  writer.beginObject()
      .key("certificate")
      .string(base64Encode(request.leafDer))
      .key("publicKey")
      .string(base64Encode(request.sessionPublicDer))
      .key("intermediateCertificates")
      .beginArray()
      .string(base64Encode(request.intermediateDer))
      .endArray()
      .key("purpose")
      .string("DEFAULT")
      .key("fingerprintAlgorithm")
      .string("SHA256")
      .endObject();
  return *writer.take();  // only texts: nothing the writer can refuse
}

Result<SecurityToken> federate(const FederationRequest& request, const Services& services) {
  const LeafKeyCredentials credentials(request);
  // For the region "iad" the host is auth.us-ashburn-1.oraclecloud.com, and with the version and
  // the operation path the call goes to /v1/x509 there.
  const ServiceEndpoint endpoint{"Auth",
                                 "https://" + services.regions.host(Service::kAuth, request.region),
                                 "v1",
                                 userAgent(services.environment),
                                 credentials,
                                 services.transport,
                                 services.clock,
                                 std::nullopt,
                                 requestLog(services)};
  CallDetails call;
  call.method = "POST";
  call.operationPath = "/x509";
  call.body = federationBody(request);
  call.operationName = "X509FederationRequest";

  const CallOutcome outcome = signedCall(endpoint, call);
  // Catches both a request that got no answer and an answer with an error status, so the response
  // is read only after this check.
  if (auto status = outcome.status(); !status) {
    return fail(format(kFederationFailed, {status.error()}));
  }
  // The body is the token: a reason that quoted it would put the token into the log.
  const auto answer = parseSecretJsonBody(outcome.response()->body);
  if (!answer) return fail(format(kFederationNoToken, {answer.error().message()}));
  const auto token = answer->find("token");
  // The order matters: the iterator is dereferenced only once it is known not to be the end. The
  // answer ["token"] fails the first test and {"token":5} the last, with the same message.
  if (!answer->is_object() || token == answer->end() || !token->is_string()) {
    return fail(format(kFederationNoToken, {"no \"token\" text in its body"}));
  }
  auto read = readSecurityToken(token->get<std::string>());
  if (!read) return fail(format(kFederationNoToken, {read.error().message()}));
  return read;
}

}  // namespace oci
