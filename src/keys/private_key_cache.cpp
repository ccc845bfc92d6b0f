#include "keys/private_key_cache.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

namespace oci {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>>;

// The pass phrase's presence and length go in first, so that no pass phrase and text can be
// read as another pair.
bool digestOf(std::string_view pem, std::optional<std::string_view> passphrase,
              std::array<unsigned char, 32>& out) {
  const DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return false;
  const unsigned char given = passphrase ? 1 : 0;
  const uint64_t length = passphrase ? passphrase->size() : 0;
  const std::string_view phrase = passphrase.value_or("");
  unsigned int size = 0;
  return EVP_DigestUpdate(context.get(), &given, 1) == 1 &&
         EVP_DigestUpdate(context.get(), &length, sizeof length) == 1 &&
         EVP_DigestUpdate(context.get(), phrase.data(), phrase.size()) == 1 &&
         EVP_DigestUpdate(context.get(), pem.data(), pem.size()) == 1 &&
         EVP_DigestFinal_ex(context.get(), out.data(), &size) == 1 && size == out.size();
}

}  // namespace

Result<PrivateKey> PrivateKeyCache::parse(std::string_view pem,
                                          std::optional<std::string_view> passphrase) {
  const OpenSslErrorScope errorScope;
  Digest digest{};
  const bool digested = digestOf(pem, passphrase, digest);
  if (digested && key_ && digest == digest_) return shareKey(key_);
  key_.reset();
  auto key = parsePrivateKey(pem, passphrase);
  if (!key) return key;
  if (digested) {
    digest_ = digest;
    key_ = shareKey(*key);
  }
  return key;
}

}  // namespace oci
