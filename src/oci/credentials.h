// The source of what signs cloud requests: tenancy, user, key fingerprint, region, key id and
// the RSA private key. Every operation answers afresh with a value or an error; a caller uses
// the value only without error. Two kinds: SettingsCredentials (from the settings and the key
// file) and DefaultCredentialChain (OCI configuration files and TF_VAR_ variables).
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "keys/private_key.h"

namespace oci {

inline constexpr std::string_view kUnknownAuthType = "unknown_auth_type";
inline constexpr std::string_view kInstancePrincipal = "instance_principal";
// OCI spells the delegation kind this way.
inline constexpr std::string_view kInstancePrincipalDelegation =
    "instance_principle_delegation_token";

struct AuthType {
  std::string kind;                  // kUnknownAuthType unless a configuration file names one
  bool fromConfigFile = false;       // read from an OCI configuration file's profile
  std::optional<std::string> token;  // the delegation token, for that kind
};

class CredentialsProvider {
 public:
  virtual ~CredentialsProvider() = default;
  virtual Result<std::string> tenancyID() const = 0;
  virtual Result<std::string> userID() const = 0;
  virtual Result<std::string> keyFingerprint() const = 0;
  virtual Result<std::string> region() const = 0;
  // "<tenancy>/<user>/<fingerprint>", the key id every signature carries.
  virtual Result<std::string> keyID() const = 0;
  // The configuration-file chain reads and parses its key file anew at every call, so a
  // replaced file counts at once; settings credentials hand out the one key they were made with.
  virtual Result<PrivateKey> privateKey() const = 0;
  virtual Result<AuthType> authType() const = 0;
};

// "<tenancy>/<user>/<fingerprint>" from `provider`'s own answers, or the first of their errors.
Result<std::string> joinKeyID(const CredentialsProvider& provider);

// Asks tenancyID, userID, keyFingerprint, region, keyID, then privateKey; the first error ends
// the check and is returned. authType is not asked.
Status checkCredentials(const CredentialsProvider& provider);

}  // namespace oci
