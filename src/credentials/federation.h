// The exchange at the heart of instance-principal credentials: the instance's identity
// certificates and a fresh session key go to the auth service of the region, which answers
// with a security token. Calls are then signed with the session key under the key id
// "ST$<token>".
//
// The request, one POST of https://auth.<region>.<realm domain>/v1/x509 (no retries: the
// caller's next attempt asks again):
//   {"certificate":"<leaf, Base64 DER>","publicKey":"<session key, Base64 DER
//    SubjectPublicKeyInfo>","intermediateCertificates":["<intermediate, Base64 DER>"],
//    "purpose":"DEFAULT","fingerprintAlgorithm":"SHA256"}
// signed like every other POST (request_signer.h) with the leaf's private key under the key id
// "<tenancy>/fed-x509-sha256/<SHA-256 fingerprint of the leaf>". The answer is
// {"token":"<JSON web token>"}. No error text holds the token, nor any text of an answer that
// does not read as JSON.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "credentials/security_token.h"
#include "keys/private_key.h"
#include "oci/services.h"

namespace oci {

inline constexpr std::string_view kSessionKeyFailed = "can not make a session key: %s";
inline constexpr std::string_view kFederationFailed = "federation failed: %v";
inline constexpr std::string_view kFederationNoToken =
    "the federation service answered without a usable token: %s";

struct SessionKey {
  PrivateKey key;         // RSA, 2048 bits
  std::string publicDer;  // SubjectPublicKeyInfo
};

// A new RSA-2048 key pair from OpenSSL's secure random source.
Result<SessionKey> makeSessionKey();

struct FederationRequest {
  std::string region;  // as the metadata service gave it; decides the host
  std::string tenancy;
  std::string leafDer;
  const PrivateKey& leafKey;
  std::string intermediateDer;
  std::string sessionPublicDer;
};

// The body of the request, compact JSON as above.
std::string federationBody(const FederationRequest& request);

Result<SecurityToken> federate(const FederationRequest& request, const Services& services);

}  // namespace oci
