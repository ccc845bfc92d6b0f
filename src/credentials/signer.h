// What a client signs its requests with, decided once per attempt from the chosen credentials'
// authType: when it says, as read from an OCI configuration file, that the instance acts in its
// own name ("instance_principal" or "instance_principle_delegation_token"), the process's
// instance-principal session (instance_principals.h) signs; otherwise the credentials
// themselves. A delegation token the file names goes with every request ("opc-obo-token").
// Credentials built from the settings never lead to instance principals.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "credentials/instance_principals.h"
#include "oci/credentials.h"
#include "oci/services.h"

namespace oci {

class Signer {
 public:
  // Signs as `credentials` themselves (implicit: a provider on its own signs as itself). They
  // must outlive the signer.
  Signer(const CredentialsProvider& credentials) : credentials_(&credentials) {}

  // `credentials`, or instance principals and the token as `type` (their authType) says.
  // Nothing is sent: the session obtains its token when a client is built with the signer.
  static Signer choose(const CredentialsProvider& credentials, const Result<AuthType>& type,
                       Services& services);

  const CredentialsProvider& credentials() const {
    return principals_ ? *principals_ : *credentials_;
  }
  const std::optional<std::string>& oboToken() const { return oboToken_; }
  // The instance-principal session signing, or null.
  InstancePrincipalSession* session() const { return session_; }

 private:
  const CredentialsProvider* credentials_;
  std::unique_ptr<CredentialsProvider> principals_;
  std::optional<std::string> oboToken_;
  InstancePrincipalSession* session_ = nullptr;
};

}  // namespace oci
