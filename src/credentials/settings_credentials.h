// Credentials from the settings record and the key file named there. Built once per attempt
// and never changed. The key is parsed before or when they are made: every privateKey() call
// hands out another owner of that one key (or its error again), so the key's set-up for signing
// (blinding, Montgomery forms) is not repeated per request. An attempt parses its key file
// through the process's PrivateKeyCache (config_provider.h), so a file whose bytes did not
// change gives the attempt before's key, and a replaced file counts from the next attempt.
//
//   tenancyID       "tenancy OCID can not be empty"
//   userID          "user OCID can not be empty"
//   keyFingerprint  "fingerprint can not be empty"
//   region          "region can not be empty or have spaces" (tab, LF, FF, CR or space)
//   keyID           the first of the three errors above
//   privateKey      the key rules' errors (private_key.h)
//   authType        kUnknownAuthType, not from a configuration file, no token; never fails
#pragma once

#include "oci/credentials.h"

namespace oci {

class SettingsCredentials final : public CredentialsProvider {
 public:
  SettingsCredentials(std::string tenancy, std::string user, std::string region,
                      std::string fingerprint, std::string pem,
                      std::optional<std::string> passphrase = std::nullopt)
      : tenancy_(std::move(tenancy)),
        user_(std::move(user)),
        region_(std::move(region)),
        fingerprint_(std::move(fingerprint)),
        key_(parse(pem, passphrase)) {}
  // With the key, or the key rules' error, as parsed already.
  SettingsCredentials(std::string tenancy, std::string user, std::string region,
                      std::string fingerprint, Result<PrivateKey> key)
      : tenancy_(std::move(tenancy)),
        user_(std::move(user)),
        region_(std::move(region)),
        fingerprint_(std::move(fingerprint)),
        key_(std::move(key)) {}

  Result<std::string> tenancyID() const override;
  Result<std::string> userID() const override;
  Result<std::string> keyFingerprint() const override;
  Result<std::string> region() const override;
  Result<std::string> keyID() const override;
  Result<PrivateKey> privateKey() const override;
  Result<AuthType> authType() const override;

 private:
  static Result<PrivateKey> parse(std::string_view pem,
                                  const std::optional<std::string>& passphrase);

  const std::string tenancy_, user_, region_, fingerprint_;
  const Result<PrivateKey> key_;
};

}  // namespace oci
