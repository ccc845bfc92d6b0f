// Decryption of a PEM block encrypted in OpenSSL's legacy way: the headers
// "Proc-Type: 4,ENCRYPTED" and "DEK-Info: <cipher>,<IV in hex>", and a body that is the key's
// DER encrypted in CBC mode with PKCS#7 padding. The cipher key is derived from the pass phrase
// as OpenSSL's EVP_BytesToKey does with MD5, one round, and the first eight bytes of the IV as
// salt.
//
// Ciphers (names matched without regard to case): DES-CBC, DES-EDE3-CBC, AES-128-CBC,
// AES-192-CBC, AES-256-CBC. DES-CBC lives in OpenSSL's legacy provider; it is loaded into a
// library context of its own for the one decryption, so the process's default context never
// gains the legacy algorithms.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

// A pass phrase that does not decrypt the key (the setup check tells it from other errors).
inline constexpr std::string_view kDecryptionFailedText =
    "private key decryption failed: incorrect pass phrase or corrupt key";

// The plaintext of `ciphertext`, given the value of the block's DEK-Info header.
//
// Errors; none of them shows the pass phrase, the IV or any byte of the key:
//   "encrypted private key has a malformed DEK-Info header"
//       no comma, or an IV that is not hex of the cipher's IV length
//   "encrypted private key uses unsupported cipher %q"
//       a cipher outside the list above
//   "encrypted private key uses cipher %q, which this system's OpenSSL does not provide"
//       the cipher cannot be fetched (for DES-CBC: no legacy provider installed)
//   "private key decryption failed: incorrect pass phrase or corrupt key"
//       the padding is wrong, or the plaintext is not one DER SEQUENCE, which every key
//       structure is; the second test keeps a wrong pass phrase whose padding happens to look
//       right (about one in 256) from passing garbage on to the key parser
//
// An empty `passphrase` is a pass phrase like any other. OpenSSL's error queue is left as it
// was found.
Result<std::string> decryptLegacyPem(std::string_view dekInfo, std::string_view ciphertext,
                                     std::string_view passphrase);

}  // namespace oci
