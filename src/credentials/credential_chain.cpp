#include "credentials/credential_chain.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "base/file.h"
#include "base/format.h"
#include "base/path.h"
#include "credentials/expand.h"
#include "credentials/oci_config_file.h"

namespace oci {
namespace {

constexpr std::string_view kNoTenancy = "did not find a proper configuration for tenancy";
constexpr std::string_view kNoUser = "did not find a proper configuration for user";
constexpr std::string_view kNoFingerprint =
    "did not find a proper configuration for keyFingerprint";
constexpr std::string_view kNoKeyId = "did not find a proper configuration for key id";
constexpr std::string_view kNoPrivateKey = "did not find a proper configuration for private key";
constexpr std::string_view kNoRegion =
    "did not find a proper configuration for region, nor for OCI_REGION env var";
constexpr std::string_view kMissingKey = "%s: no %q in [%s]";
constexpr std::string_view kUnsetVariable = "%s is not set";

constexpr std::string_view kRegionVariable = "OCI_REGION";
constexpr std::string_view kConfigFileVariable = "OCI_CONFIG_FILE";

// A PEM key file named by a configuration value or a variable.
Result<PrivateKey> readKeyFile(const std::string& path, HomeDirectory& home,
                               std::optional<std::string_view> passphrase, PrivateKeyCache* keys) {
  auto expanded = expand(path, home);
  if (!expanded) return fail(expanded.error());
  auto pem = readWholeFile(*expanded, kKeyFileLimit);
  if (!pem) return fail(pem.error());
  return keys != nullptr ? keys->parse(*pem, passphrase) : parsePrivateKey(*pem, passphrase);
}

std::string inHome(const Environment& environment, HomeDirectory& home, std::string_view relative) {
  const std::string folder = homeFolder(home, environment);
  return folder.empty() ? std::string(relative) : cleanPath(folder + "/" + std::string(relative));
}

class ConfigFileCredentials final : public CredentialsProvider {
 public:
  ConfigFileCredentials(std::function<std::string()> locate, const Environment& environment,
                        HomeDirectory& home, PrivateKeyCache* keys)
      : locate_(std::move(locate)), environment_(environment), home_(home), keys_(keys) {}

  Result<std::string> tenancyID() const override { return value("tenancy"); }
  Result<std::string> userID() const override { return value("user"); }
  Result<std::string> keyFingerprint() const override { return value("fingerprint"); }

  Result<std::string> region() const override {
    auto region = value("region");
    if (region) return region;
    auto profile = read();
    if (!profile) return fail(profile.error());  // a broken file gives nothing at all
    if (auto fallback = environment_.get(kRegionVariable)) return *fallback;
    return region;
  }

  Result<std::string> keyID() const override { return joinKeyID(*this); }

  Result<PrivateKey> privateKey() const override {
    auto profile = read();
    if (!profile) return fail(profile.error());
    const auto keyFile = profile->values.get("key_file");
    if (!keyFile) return fail(missing("key_file"));
    const auto passphrase = profile->values.get("pass_phrase");
    return readKeyFile(*keyFile, home_,
                       passphrase ? std::optional<std::string_view>(*passphrase) : std::nullopt,
                       keys_);
  }

  Result<AuthType> authType() const override {
    auto profile = read();
    if (!profile) return fail(profile.error());
    const auto kind = profile->values.get("authentication_type");
    if (!kind) return AuthType{std::string(kUnknownAuthType), false, std::nullopt};
    AuthType type{*kind, true, std::nullopt};
    if (*kind == kInstancePrincipalDelegation) {
      const auto tokenFile = profile->values.get("delegation_token_file");
      if (!tokenFile) return fail(missing("delegation_token_file"));
      auto path = expand(*tokenFile, home_);
      if (!path) return fail(path.error());
      auto token = readWholeFile(*path, kTokenFileLimit);
      if (!token) return fail(token.error());
      while (!token->empty() && std::isspace(static_cast<unsigned char>(token->back()))) {
        token->pop_back();
      }
      type.token = std::move(*token);
    }
    return type;
  }

 private:
  struct Read {
    std::string path;
    OciProfile values;
  };

  Result<Read> read() const {
    std::string path = locate_();
    auto text = readWholeFile(path, kConfigFileLimit);
    if (!text) return fail(text.error());
    auto profile = readOciProfile(*text, kDefaultProfile);
    if (!profile) return fail(Error::wrap(path + ": ", profile.error()));
    return Read{std::move(path), std::move(*profile)};
  }

  Result<std::string> value(std::string_view key) const {
    auto profile = read();
    if (!profile) return fail(profile.error());
    if (auto found = profile->values.get(key)) return *found;
    return fail(format(kMissingKey, {profile->path, key, kDefaultProfile}));
  }

  Error missing(std::string_view key) const {
    return Error(format(kMissingKey, {locate_(), key, kDefaultProfile}));
  }

  std::function<std::string()> locate_;
  const Environment& environment_;
  HomeDirectory& home_;
  PrivateKeyCache* keys_;
};

class TerraformVariableCredentials final : public CredentialsProvider {
 public:
  TerraformVariableCredentials(const Environment& environment, HomeDirectory& home,
                               PrivateKeyCache* keys)
      : environment_(environment), home_(home), keys_(keys) {}

  Result<std::string> tenancyID() const override { return variable("TF_VAR_tenancy_ocid"); }
  Result<std::string> userID() const override { return variable("TF_VAR_user_ocid"); }
  Result<std::string> keyFingerprint() const override { return variable("TF_VAR_fingerprint"); }
  Result<std::string> region() const override { return variable("TF_VAR_region"); }
  Result<std::string> keyID() const override { return joinKeyID(*this); }
  Result<PrivateKey> privateKey() const override {
    auto path = variable("TF_VAR_private_key_path");
    if (!path) return fail(path.error());
    return readKeyFile(*path, home_, std::nullopt, keys_);
  }
  Result<AuthType> authType() const override {
    return AuthType{std::string(kUnknownAuthType), false, std::nullopt};
  }

 private:
  Result<std::string> variable(std::string_view name) const {
    auto value = environment_.get(name);
    if (!value || value->empty()) return fail(format(kUnsetVariable, {name}));
    return *value;
  }

  const Environment& environment_;
  HomeDirectory& home_;
  PrivateKeyCache* keys_;
};

}  // namespace

std::unique_ptr<CredentialsProvider> makeConfigFileCredentials(std::function<std::string()> locate,
                                                               const Environment& environment,
                                                               HomeDirectory& home,
                                                               PrivateKeyCache* keys) {
  return std::make_unique<ConfigFileCredentials>(std::move(locate), environment, home, keys);
}

std::unique_ptr<CredentialsProvider> makeTerraformVariableCredentials(
    const Environment& environment, HomeDirectory& home, PrivateKeyCache* keys) {
  return std::make_unique<TerraformVariableCredentials>(environment, home, keys);
}

std::string primaryConfigFilePath(const Environment& environment, HomeDirectory& home) {
  std::string path = inHome(environment, home, ".oci/config");
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) return path;
  const auto alternative = environment.get(kConfigFileVariable);
  if (!alternative) return path;
  const bool missing = ::stat(alternative->c_str(), &status) != 0 && errno == ENOENT;
  return missing ? path : *alternative;
}

std::string secondaryConfigFilePath(const Environment& environment, HomeDirectory& home) {
  return inHome(environment, home, ".oraclebmc/config");
}

DefaultCredentialChain::DefaultCredentialChain(const Environment& environment, HomeDirectory& home,
                                               Logger* diagnostics, PrivateKeyCache* keys)
    : environment_(environment), diagnostics_(diagnostics) {
  chain_.push_back(makeConfigFileCredentials(
      [e = &environment, h = &home] { return primaryConfigFilePath(*e, *h); }, environment, home,
      keys));
  chain_.push_back(makeConfigFileCredentials(
      [e = &environment, h = &home] { return secondaryConfigFilePath(*e, *h); }, environment, home,
      keys));
  chain_.push_back(makeTerraformVariableCredentials(environment, home, keys));
}

template <class T>
Result<T> DefaultCredentialChain::firstAnswer(Result<T> (CredentialsProvider::*ask)() const,
                                              std::string_view failure,
                                              std::optional<T> fallback) const {
  std::string reasons;
  for (const auto& source : chain_) {
    auto answer = (*source.*ask)();
    if (answer) return answer;
    if (!reasons.empty()) reasons += "; ";
    reasons += answer.error().message();
  }
  if (fallback) return std::move(*fallback);
  if (diagnostics_ != nullptr) diagnostics_->printf(kChainDiagnostic, {failure, reasons});
  return fail(std::string(failure));
}

Result<std::string> DefaultCredentialChain::tenancyID() const {
  return firstAnswer(&CredentialsProvider::tenancyID, kNoTenancy);
}

Result<std::string> DefaultCredentialChain::userID() const {
  return firstAnswer(&CredentialsProvider::userID, kNoUser);
}

Result<std::string> DefaultCredentialChain::keyFingerprint() const {
  return firstAnswer(&CredentialsProvider::keyFingerprint, kNoFingerprint);
}

Result<std::string> DefaultCredentialChain::keyID() const {
  return firstAnswer(&CredentialsProvider::keyID, kNoKeyId);
}

Result<PrivateKey> DefaultCredentialChain::privateKey() const {
  return firstAnswer(&CredentialsProvider::privateKey, kNoPrivateKey);
}

Result<std::string> DefaultCredentialChain::region() const {
  return firstAnswer(&CredentialsProvider::region, kNoRegion, environment_.get(kRegionVariable));
}

Result<AuthType> DefaultCredentialChain::authType() const {
  auto type = primaryAuthType();
  // A profile that names a delegation token the program cannot read would otherwise look
  // like one that names no kind at all.
  if (!type && diagnostics_ != nullptr) {
    diagnostics_->printf(kChainDiagnostic, {kNoAuthTypeText, type.error().message()});
  }
  if (!type || type->kind == kUnknownAuthType) return fail(std::string(kNoAuthTypeText));
  return type;
}

}  // namespace oci
