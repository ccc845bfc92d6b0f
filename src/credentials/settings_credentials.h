// Credentials from the settings record and the text of the key file named there. Built once per
// attempt and never changed; the PEM text is kept and parsed at every privateKey() call.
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
        pem_(std::move(pem)),
        passphrase_(std::move(passphrase)) {}

  Result<std::string> tenancyID() const override;
  Result<std::string> userID() const override;
  Result<std::string> keyFingerprint() const override;
  Result<std::string> region() const override;
  Result<std::string> keyID() const override;
  Result<PrivateKey> privateKey() const override;
  Result<AuthType> authType() const override;

 private:
  const std::string tenancy_, user_, region_, fingerprint_, pem_;
  const std::optional<std::string> passphrase_;
};

}  // namespace oci
