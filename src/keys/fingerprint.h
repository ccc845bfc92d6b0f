// The fingerprint OCI gives an API key when its public half is uploaded: the MD5 digest of the
// public key's DER SubjectPublicKeyInfo, as 16 lower-case hex pairs joined by ":"
// ("20:3b:97:13:55:1c:5b:0d:d3:37:d8:50:4e:c5:3a:34"). It names the key in every signature's
// key id, so a fingerprint that is not the key's makes the service refuse every request (401).
// A fingerprint is no secret: it is shown on the console and may be written to a log.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "keys/private_key.h"

namespace oci {

// Error: "can not encode the public key: <OpenSSL's reason>". OpenSSL's error queue is left as
// it was found.
Result<std::string> apiKeyFingerprint(const PrivateKey& key);

// Whether two fingerprints name the same key: equal but for the letter case of the hex digits
// and blanks around them.
bool sameFingerprint(std::string_view a, std::string_view b);

}  // namespace oci
