/*
 * Keeps one set of instance-principal credentials and replaces it when it is due.
 * InstancePrincipalCredentials::keyID calls ensureFresh, which either keeps the held set or has
 * obtain build a new one from metadata, certificates, a session key and federation. The other
 * accessors read what is held and never renew, so ensureFresh has to succeed before their values
 * mean anything. There is no locking here, so calls from several threads need to be kept apart by
 * the caller.
 */
#include "credentials/instance_principals.h"

#include <algorithm>

#include "base/format.h"
#include "credentials/federation.h"
#include "credentials/instance_certificate.h"
#include "http/http_date.h"

namespace oci {
namespace {

// The accessors return references, so the empty answer needs a string that outlives the call.
const std::string kNone;

}  // namespace

Status InstancePrincipalSession::ensureFresh(const Services& services) {
  const auto now = services.clock.wallNow();
  if (held_ && !invalidated_ && now < held_->renewAt) return {};
  auto fresh = obtain(services);
  if (!fresh) {
    // A failed early renewal is hidden while the held token still lives. After invalidate() there
    // is no such fallback, because a service has already refused that token.
    if (held_ && !invalidated_ && now < held_->token.expires) return {};
    return fail(fresh.error());
  }
  // Replaced as a whole and only after success, so the token, its session key and the tenancy
  // always belong together. The flag is cleared only now, so a failed attempt is repeated on the
  // next call.
  held_ = std::move(*fresh);
  invalidated_ = false;
  return {};
}

Result<InstancePrincipalSession::Held> InstancePrincipalSession::obtain(const Services& services) {
  // metadataVersion_ keeps what was learnt even when a later step fails, which spares the next
  // attempt the detour over version 2.
  auto identity = readInstanceIdentity(services.transport, metadataVersion_, requestLog(services));
  if (!identity) return fail(identity.error());
  auto leaf = readCertificate(identity->leafCertificatePem, "the leaf certificate");
  if (!leaf) return fail(leaf.error());
  // Checked before federation because the tenancy is the first part of the key id that signs the
  // request.
  if (leaf->tenancy.empty()) return fail(std::string(kNoTenancy));
  auto intermediate =
      readCertificate(identity->intermediateCertificatePem, "the intermediate certificate");
  if (!intermediate) return fail(intermediate.error());
  auto leafKey = parsePrivateKey(identity->leafKeyPem, std::nullopt);
  if (!leafKey) return fail(format(kLeafKeyUnusable, {leafKey.error()}));
  auto session = makeSessionKey();
  if (!session) return fail(session.error());

  // The temporary request refers to leafKey, which lives until this function returns and so
  // outlasts the call.
  auto token = federate(
      {identity->region, leaf->tenancy, leaf->der, *leafKey, intermediate->der, session->publicDer},
      services);
  if (!token) return fail(token.error());
  // The clock is read again because the metadata and federation requests may have taken a while.
  const auto now = services.clock.wallNow();
  if (token->expires <= now) {
    return fail(format(kTokenExpiredOnArrival, {imfFixdate(token->expires), imfFixdate(now)}));
  }
  // A token with 20 minutes left gets the full 5-minute margin and is renewed after 15. With 6
  // minutes left, half is 3, so it is renewed after 3; a fixed margin would make a token of under
  // 5 minutes due at once. The type is spelled out because the two durations differ in theirs.
  const auto margin =
      std::min<std::chrono::system_clock::duration>(kRenewalMargin, (token->expires - now) / 2);
  const auto renewAt = token->expires - margin;
  return Held{std::move(identity->region), std::move(leaf->tenancy), sha256Fingerprint(leaf->der),
              std::move(*token),           std::move(session->key),  renewAt};
}

const std::string& InstancePrincipalSession::region() const {
  return held_ ? held_->region : kNone;
}

const std::string& InstancePrincipalSession::tenancy() const {
  return held_ ? held_->tenancy : kNone;
}

const std::string& InstancePrincipalSession::leafFingerprint() const {
  return held_ ? held_->leafFingerprint : kNone;
}

Result<std::string> InstancePrincipalSession::keyID() const {
  if (!held_) return fail(std::string(kNoSessionYet));
  return "ST$" + held_->token.text;
}

Result<PrivateKey> InstancePrincipalSession::sessionKey() const {
  if (!held_) return fail(std::string(kNoSessionYet));
  return shareKey(held_->sessionKey);
}

Result<std::string> InstancePrincipalCredentials::keyID() const {
  // The only accessor that renews. A caller must ask for the key id before the private key, or a
  // renewal in between would pair a new token with the old session key.
  if (auto fresh = session_.ensureFresh(services_); !fresh) {
    return fail(format(kRenewalFailed, {fresh.error()}));
  }
  return session_.keyID();
}

}  // namespace oci
