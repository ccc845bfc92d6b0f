// The RSA private key that signs requests to the cloud, made from the text of a PEM key file
// and an optional pass phrase by the key rules:
//
//   1. The first PEM block of the text is used (pem_block.h says what counts as one); text
//      before it and further blocks are ignored. No block:
//        "PEM data was not found in buffer"
//   2. A block with a "DEK-Info" header is decrypted with the pass phrase
//      (legacy_pem_encryption.h, whose errors are passed on unchanged). No pass phrase:
//        "private key password is required for encrypted private keys"
//   3. The content is parsed as a PKCS#1 RSAPrivateKey and, when it is not one, as a PKCS#8
//      PrivateKeyInfo. A PKCS#8 key whose algorithm is not rsaEncryption (EC, Ed25519, DSA,
//      also RSA-PSS, which cannot make PKCS#1 v1.5 signatures):
//        "unsupportesd private key type in PKCS8 wrapping"
//      (sic: users search their logs for this spelling). Anything else, including an
//      encrypted PKCS#8 block, as the block's label is not looked at:
//        "failed to parse private key"
//
// A structure must fill the whole content: trailing bytes make it "failed to parse private
// key". The key's numbers are not checked for consistency; a key that parses but is wrong
// makes signatures that the service refuses.
//
// No error text contains key material or the pass phrase. OpenSSL's error queue is left as it
// was found.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/openssl_handle.h"

namespace oci {

// The key rules' errors that callers tell apart (the setup check names what a key file holds).
inline constexpr std::string_view kPassphraseRequiredText =
    "private key password is required for encrypted private keys";
inline constexpr std::string_view kNotRsaInPkcs8Text =
    "unsupportesd private key type in PKCS8 wrapping";

// Sole owner of one RSA key. Signing with it (EVP_DigestSignInit and friends) takes the raw
// pointer from get(); a caller that wants shared ownership converts it to a std::shared_ptr.
using PrivateKey = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;

// Another owner of the same key, by OpenSSL's reference count.
PrivateKey shareKey(const PrivateKey& key);

// `passphrase` is used only for a block with a DEK-Info header; an empty one is still a pass
// phrase, not the absence of one.
Result<PrivateKey> parsePrivateKey(std::string_view pem,
                                   std::optional<std::string_view> passphrase);

}  // namespace oci
