// The parsed API key for one attempt after another. Parsing a key and setting it up for signing
// (OpenSSL's blinding and Montgomery forms, done at its first signature) cost about as much as
// the signature itself; a key file that has not changed need pay for neither again.
//
// parse() hands out another owner of the key it made last when it is asked with the same PEM
// text and the same pass phrase (or none, again); anything else is parsed by the key rules
// (private_key.h), with their errors. The key it held until then is let go, and freed once the
// attempt that still signs with it ends. An error is never kept: a text that gives no key fails
// every time it is asked, and leaves the cache empty.
//
// What it keeps to tell the text again is a SHA-256 digest of the pass phrase and the text, not
// the text: the cache holds no key material but the key itself, and never shows it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "keys/private_key.h"

namespace oci {

class PrivateKeyCache {
 public:
  Result<PrivateKey> parse(std::string_view pem, std::optional<std::string_view> passphrase);

 private:
  using Digest = std::array<unsigned char, 32>;

  Digest digest_{};  // of what made key_
  PrivateKey key_;   // null: nothing kept
};

}  // namespace oci
