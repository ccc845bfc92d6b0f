// Instance-principal credentials: an OCI instance acting in its own name, with no API key on
// disk. Used when the OCI configuration file's profile names the authentication kind
// "instance_principal" (or "instance_principle_delegation_token").
//
// Obtaining them (federation.h, instance_metadata.h): read the region and the identity
// certificates from the instance metadata service, take the tenancy from the leaf certificate,
// make a fresh session key, and exchange the certificates for a security token at the region's
// auth service. Requests are then signed with the session key under the key id "ST$<token>".
//
// The session is process-wide, so attempts made one after another reuse one token instead of
// making a key and a federation request every time. It is renewed, with a new session key and
// certificates read anew (OCI rotates them), when it nears its expiry (the last 5 minutes, or
// the second half of a shorter life), and after a service refused it (invalidate, on a 401).
// An early renewal that fails leaves the current token in use until it expires.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "credentials/instance_metadata.h"
#include "credentials/security_token.h"
#include "keys/private_key.h"
#include "oci/credentials.h"
#include "oci/services.h"

namespace oci {

inline constexpr std::string_view kLeafKeyUnusable = "the instance's private key: %v";
inline constexpr std::string_view kTokenExpiredOnArrival =
    "the federation service gave a token that expired at %s, not after this machine's time %s; "
    "check the system clock";
inline constexpr std::string_view kRenewalFailed =
    "can not renew the instance-principal security token: %v";
inline constexpr std::string_view kNoSessionYet = "no instance-principal credentials yet";
inline constexpr std::chrono::minutes kRenewalMargin{5};

class InstancePrincipalSession {
 public:
  // Makes sure that credentials are at hand: obtains them when there are none, when the token
  // nears its expiry, or after invalidate(). The error says what failed.
  Status ensureFresh(const Services& services);

  // A service refused the token: the next ensureFresh obtains a new one.
  void invalidate() { invalidated_ = true; }

  // After a successful ensureFresh.
  const std::string& region() const;
  const std::string& tenancy() const;
  const std::string& leafFingerprint() const;
  // "ST$<token>"
  Result<std::string> keyID() const;
  Result<PrivateKey> sessionKey() const;

 private:
  struct Held {
    std::string region, tenancy, leafFingerprint;
    SecurityToken token;
    PrivateKey sessionKey;
    std::chrono::system_clock::time_point renewAt;
  };

  Result<Held> obtain(const Services& services);

  std::optional<Held> held_;
  bool invalidated_ = false;
  MetadataVersion metadataVersion_ = MetadataVersion::kUnknown;
};

// The credentials a client signs with: the session's, renewed when keyID() is asked for
// (privateKey() then gives the matching session key). userID() is empty: no user is involved.
class InstancePrincipalCredentials : public CredentialsProvider {
 public:
  InstancePrincipalCredentials(InstancePrincipalSession& session, const Services& services)
      : session_(session), services_(services) {}

  Result<std::string> tenancyID() const override { return session_.tenancy(); }
  Result<std::string> userID() const override { return std::string(); }
  Result<std::string> keyFingerprint() const override { return session_.leafFingerprint(); }
  Result<std::string> region() const override { return session_.region(); }
  Result<std::string> keyID() const override;
  Result<PrivateKey> privateKey() const override { return session_.sessionKey(); }
  Result<AuthType> authType() const override {
    return AuthType{std::string(kInstancePrincipal), false, std::nullopt};
  }

 private:
  InstancePrincipalSession& session_;
  const Services& services_;
};

}  // namespace oci
