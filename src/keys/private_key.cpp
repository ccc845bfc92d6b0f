#include "keys/private_key.h"

#include <openssl/crypto.h>

#include <string>

#include "keys/legacy_pem_encryption.h"
#include "keys/pem_block.h"
#include "keys/private_key_der.h"

namespace oci {
namespace {

constexpr std::string_view kNoPemBlock = "PEM data was not found in buffer";

constexpr std::string_view kDekInfoHeader = "DEK-Info";

Result<PrivateKey> parseEitherStructure(std::string_view der) {
  if (PrivateKey key = parsePkcs1RsaKey(der)) return key;
  return parsePkcs8RsaKey(der);
}

}  // namespace

Result<PrivateKey> parsePrivateKey(std::string_view pem,
                                   std::optional<std::string_view> passphrase) {
  auto block = findFirstPemBlock(pem);
  if (!block) return fail(std::string(kNoPemBlock));

  std::string der = std::move(block->bytes);
  if (const std::string* dekInfo = block->header(kDekInfoHeader)) {
    if (!passphrase) return fail(std::string(kPassphraseRequiredText));
    auto plaintext = decryptLegacyPem(*dekInfo, der, *passphrase);
    if (!plaintext) return fail(plaintext.error());
    der = std::move(*plaintext);
  }
  auto key = parseEitherStructure(der);
  OPENSSL_cleanse(der.data(), der.size());
  return key;
}

PrivateKey shareKey(const PrivateKey& key) {
  if (key) EVP_PKEY_up_ref(key.get());
  return PrivateKey(key.get());
}

}  // namespace oci
