/*
 * Settles who signs; credentials whose type is an error or not from a configuration file sign as
 * themselves.
 */
#include "credentials/signer.h"

namespace oci {

Signer Signer::choose(const CredentialsProvider& credentials, const Result<AuthType>& type,
                      Services& services) {
  Signer signer(credentials);
  if (!type || !type->fromConfigFile) return signer;
  if (type->kind == kInstancePrincipal || type->kind == kInstancePrincipalDelegation) {
    signer.principals_ =
        std::make_unique<InstancePrincipalCredentials>(services.instancePrincipals, services);
    signer.session_ = &services.instancePrincipals;
  }
  // Reached for other kinds from a file too, so their token is kept.
  signer.oboToken_ = type->token;
  return signer;
}

}  // namespace oci
