// The key rules: the input is a key file, read once without a pass phrase and once with one, as
// the credentials read OCI_PRIVATE_KEY_FILENAME with or without OCI_PRIVATE_KEY_PASSPHRASE.
// A key read is RSA; no error repeats the pass phrase; OpenSSL's error queue is left empty.
#include "keys/private_key.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "support.h"

namespace {

// The pass phrase the seeds in corpus/private_key/ are encrypted with.
constexpr std::string_view kPassphrase = "fuzz pass phrase";

void read(std::string_view pem, std::optional<std::string_view> passphrase) {
  using oci::fuzz::check;
  const auto key = oci::parsePrivateKey(pem, passphrase);
  check(ERR_peek_error() == 0, "OpenSSL's error queue is left as found");
  if (key) {
    check(EVP_PKEY_get_base_id(key->get()) == EVP_PKEY_RSA, "a key read is RSA");
    return;
  }
  check(!key.error().message().empty(), "an error says why");
  // The file's own text may be repeated (a DEK-Info cipher name), so only a file that does not
  // hold the pass phrase shows whether it leaks.
  check(pem.find(kPassphrase) != std::string_view::npos ||
            key.error().message().find(kPassphrase) == std::string::npos,
        "no error repeats the pass phrase");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pem = oci::fuzz::asText(data, size);
  read(pem, std::nullopt);
  read(pem, kPassphrase);
  return 0;
}
