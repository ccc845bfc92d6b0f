// The fallback credentials, asked in this order at every operation, the first answer without
// error winning:
//   1. the primary OCI configuration file, <home>/.oci/config; when that path cannot be
//      stat()ed and OCI_CONFIG_FILE names a path that is not missing, that path instead
//   2. the secondary file, <home>/.oraclebmc/config
//   3. the variables TF_VAR_tenancy_ocid, TF_VAR_user_ocid, TF_VAR_fingerprint, TF_VAR_region
//      and TF_VAR_private_key_path (a PEM file; "~" expanded; no pass phrase)
// The files are read in profile DEFAULT: tenancy, user, fingerprint, key_file ("~" expanded)
// with pass_phrase, region (OCI_REGION when the profile has none), authentication_type and
// delegation_token_file. Nothing is kept: each operation reads files and variables again, so an
// edited file counts at once. Given the process's PrivateKeyCache, a key file is parsed again
// only when its bytes (or the pass phrase) changed; the cache serves the settings' key file
// too, so the one asked last is kept. Files are read no further than their kind's limit
// (base/file.h: kConfigFileLimit, kKeyFileLimit, kTokenFileLimit). <home> is the user database's
// home folder, else HOME, else USERPROFILE.
//
// When no source answers:
//   tenancyID       "did not find a proper configuration for tenancy"
//   userID          "did not find a proper configuration for user"
//   keyFingerprint  "did not find a proper configuration for keyFingerprint"
//   keyID           "did not find a proper configuration for key id"
//   privateKey      "did not find a proper configuration for private key"
//   region          OCI_REGION when set (even empty), else
//                   "did not find a proper configuration for region, nor for OCI_REGION env var"
//   authType        asks the primary file only; a failure or kUnknownAuthType gives
//                   "did not find a proper configuration for auth type"
//
// The chain is silent unless given a diagnostics log: then an operation that no source answered
// also writes one line with each source's own reason (file errors with their line numbers,
// missing keys, unset variables), never a value from a file or a variable.
#pragma once

#include <memory>
#include <vector>

#include "base/environment.h"
#include "base/home_directory.h"
#include "base/logger.h"
#include "keys/private_key_cache.h"
#include "oci/credentials.h"

namespace oci {

// The diagnostics line: what no source answered, then each source's reason.
inline constexpr std::string_view kChainDiagnostic = "credential chain: %s; tried: %s";
inline constexpr std::string_view kNoAuthTypeText =
    "did not find a proper configuration for auth type";

// One OCI configuration file; `locate` names it afresh at every operation.
// `keys`, when given, parses their key files (and must outlive them).
std::unique_ptr<CredentialsProvider> makeConfigFileCredentials(std::function<std::string()> locate,
                                                               const Environment& environment,
                                                               HomeDirectory& home,
                                                               PrivateKeyCache* keys = nullptr);

// The TF_VAR_ variables.
std::unique_ptr<CredentialsProvider> makeTerraformVariableCredentials(
    const Environment& environment, HomeDirectory& home, PrivateKeyCache* keys = nullptr);

// <home>/.oci/config, or OCI_CONFIG_FILE as described above.
std::string primaryConfigFilePath(const Environment& environment, HomeDirectory& home);
std::string secondaryConfigFilePath(const Environment& environment, HomeDirectory& home);

class DefaultCredentialChain final : public CredentialsProvider {
 public:
  // `diagnostics` may be null (silent), `keys` too (every key file parsed anew). All must
  // outlive the chain.
  DefaultCredentialChain(const Environment& environment, HomeDirectory& home, Logger* diagnostics,
                         PrivateKeyCache* keys = nullptr);

  Result<std::string> tenancyID() const override;
  Result<std::string> userID() const override;
  Result<std::string> keyFingerprint() const override;
  Result<std::string> region() const override;
  Result<std::string> keyID() const override;
  Result<PrivateKey> privateKey() const override;
  Result<AuthType> authType() const override;
  // The primary file's own answer, with its reason when it cannot be read, and no diagnostics
  // line: authType made of it gives the same kind, token and origin.
  Result<AuthType> primaryAuthType() const { return chain_.front()->authType(); }

 private:
  template <class T>
  Result<T> firstAnswer(Result<T> (CredentialsProvider::*ask)() const, std::string_view failure,
                        std::optional<T> fallback = std::nullopt) const;

  const Environment& environment_;  // OCI_REGION, when no source names a region
  Logger* diagnostics_;
  std::vector<std::unique_ptr<CredentialsProvider>> chain_;  // primary, secondary, variables
};

}  // namespace oci
