#include "oci/credentials.h"

namespace oci {

Result<std::string> joinKeyID(const CredentialsProvider& provider) {
  auto tenancy = provider.tenancyID();
  if (!tenancy) return tenancy;
  auto user = provider.userID();
  if (!user) return user;
  auto fingerprint = provider.keyFingerprint();
  if (!fingerprint) return fingerprint;
  return *tenancy + "/" + *user + "/" + *fingerprint;
}

Status checkCredentials(const CredentialsProvider& provider) {
  using Text = Result<std::string> (CredentialsProvider::*)() const;
  for (const Text ask : {&CredentialsProvider::tenancyID, &CredentialsProvider::userID,
                         &CredentialsProvider::keyFingerprint, &CredentialsProvider::region,
                         &CredentialsProvider::keyID}) {
    if (auto answer = (provider.*ask)(); !answer) return fail(answer.error());
  }
  if (auto key = provider.privateKey(); !key) return fail(key.error());
  return {};
}

}  // namespace oci
