/*
 * Answers from values held since construction. The text values are checked when asked for, while
 * the key was parsed beforehand and its error kept, so unusable settings can still be built and
 * report their trouble from the accessor concerned.
 */
#include "credentials/settings_credentials.h"

namespace oci {
namespace {

constexpr std::string_view kNoTenancy = "tenancy OCID can not be empty";
constexpr std::string_view kNoUser = "user OCID can not be empty";
constexpr std::string_view kNoFingerprint = "fingerprint can not be empty";
constexpr std::string_view kBadRegion = "region can not be empty or have spaces";

Result<std::string> nonEmpty(const std::string& value, std::string_view error) {
  if (value.empty()) return fail(std::string(error));
  return value;
}

}  // namespace

Result<std::string> SettingsCredentials::tenancyID() const {
  return nonEmpty(tenancy_, kNoTenancy);
}

Result<std::string> SettingsCredentials::userID() const {
  return nonEmpty(user_, kNoUser);
}

Result<std::string> SettingsCredentials::keyFingerprint() const {
  return nonEmpty(fingerprint_, kNoFingerprint);
}

Result<std::string> SettingsCredentials::region() const {
  // Blanks are refused anywhere in the name and not trimmed, so "eu-frankfurt-1 " with its
  // trailing space fails.
  if (region_.empty() || region_.find_first_of("\t\n\f\r ") != std::string::npos) {
    return fail(std::string(kBadRegion));
  }
  return region_;
}

Result<std::string> SettingsCredentials::keyID() const {
  // For "t", "u" and "aa:bb" this gives "t/u/aa:bb".
  return joinKeyID(*this);
}

Result<PrivateKey> SettingsCredentials::parse(std::string_view pem,
                                              const std::optional<std::string>& passphrase) {
  if (passphrase) return parsePrivateKey(pem, std::string_view(*passphrase));
  return parsePrivateKey(pem, std::nullopt);
}

Result<PrivateKey> SettingsCredentials::privateKey() const {
  if (!key_) return fail(key_.error());
  return shareKey(*key_);
}

Result<AuthType> SettingsCredentials::authType() const {
  // The false says that this does not come from a configuration file, which makes Signer::choose
  // stay with these credentials.
  return AuthType{std::string(kUnknownAuthType), false, std::nullopt};
}

}  // namespace oci
