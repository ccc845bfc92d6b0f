#include "keys/legacy_pem_encryption.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <climits>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/format.h"
#include "base/openssl_handle.h"
#include "keys/der.h"

namespace oci {
namespace {

constexpr std::string_view kMalformedDekInfo =
    "encrypted private key has a malformed DEK-Info header";
constexpr std::string_view kUnsupportedCipher = "encrypted private key uses unsupported cipher %q";
constexpr std::string_view kCipherUnavailable =
    "encrypted private key uses cipher %q, which this system's OpenSSL does not provide";

using LibraryContext = std::unique_ptr<OSSL_LIB_CTX, OpenSslFree<OSSL_LIB_CTX_free>>;
using Provider = std::unique_ptr<OSSL_PROVIDER, OpenSslFree<OSSL_PROVIDER_unload>>;
using Cipher = std::unique_ptr<EVP_CIPHER, OpenSslFree<EVP_CIPHER_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;

struct LegacyCipher {
  std::string_view name;
  bool inLegacyProvider;
};
constexpr LegacyCipher kCiphers[] = {
    {"DES-CBC", true},      {"DES-EDE3-CBC", false}, {"AES-128-CBC", false},
    {"AES-192-CBC", false}, {"AES-256-CBC", false},
};

// EVP_BytesToKey takes its salt from the first eight bytes of the IV.
constexpr size_t kSaltLength = 8;

const LegacyCipher* findCipher(std::string_view name) {
  for (const auto& cipher : kCiphers) {
    if (equalsIgnoringCase(cipher.name, name)) return &cipher;
  }
  return nullptr;
}

std::optional<std::string> decodeHex(std::string_view hex) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A cipher and, for one of the legacy provider, the context that holds the provider; both stay
// empty for ciphers of the default context. Declared before `cipher`, so they outlive it.
struct FetchedCipher {
  LibraryContext context;
  Provider provider;
  Cipher cipher;
};

std::optional<FetchedCipher> fetchCipher(const LegacyCipher& wanted) {
  FetchedCipher fetched;
  if (wanted.inLegacyProvider) {
    fetched.context.reset(OSSL_LIB_CTX_new());
    if (!fetched.context) return std::nullopt;
    fetched.provider.reset(OSSL_PROVIDER_load(fetched.context.get(), "legacy"));
    if (!fetched.provider) return std::nullopt;
  }
  const std::string name(wanted.name);
  fetched.cipher.reset(EVP_CIPHER_fetch(fetched.context.get(), name.c_str(), nullptr));
  if (!fetched.cipher) return std::nullopt;
  return fetched;
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// CBC decryption that checks the padding; nullopt when it is wrong.
std::optional<std::string> decryptCbc(const EVP_CIPHER* cipher, std::string_view iv,
                                      std::string_view ciphertext, std::string_view passphrase) {
  if (passphrase.size() > INT_MAX || ciphertext.size() > INT_MAX - EVP_MAX_BLOCK_LENGTH) {
    return std::nullopt;
  }
  std::array<unsigned char, EVP_MAX_KEY_LENGTH> key{};
  const int keyLength = EVP_BytesToKey(cipher, EVP_md5(), bytesOf(iv), bytesOf(passphrase),
                                       static_cast<int>(passphrase.size()), 1, key.data(), nullptr);
  const CipherContext context(EVP_CIPHER_CTX_new());
  std::string plaintext(ciphertext.size() + EVP_MAX_BLOCK_LENGTH, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  int updated = 0;
  int finished = 0;
  const bool ok =
      keyLength > 0 && context &&
      EVP_DecryptInit_ex2(context.get(), cipher, key.data(), bytesOf(iv), nullptr) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &updated, bytesOf(ciphertext),
                        static_cast<int>(ciphertext.size())) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + updated, &finished) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  plaintext.resize(static_cast<size_t>(updated + finished));
  return plaintext;
}

}  // namespace

Result<std::string> decryptLegacyPem(std::string_view dekInfo, std::string_view ciphertext,
                                     std::string_view passphrase) {
  const OpenSslErrorScope errorScope;
  const size_t comma = dekInfo.find(',');
  if (comma == std::string_view::npos) return fail(std::string(kMalformedDekInfo));
  const std::string_view cipherName = dekInfo.substr(0, comma);

  const LegacyCipher* wanted = findCipher(cipherName);
  if (!wanted) return fail(format(kUnsupportedCipher, {cipherName}));
  const auto fetched = fetchCipher(*wanted);
  if (!fetched) return fail(format(kCipherUnavailable, {wanted->name}));

  const auto iv = decodeHex(dekInfo.substr(comma + 1));
  const int ivLength = EVP_CIPHER_get_iv_length(fetched->cipher.get());
  // Every cipher above has an IV of at least the salt's length; the check guards the salt's
  // read should the list grow.
  if (!iv || ivLength < static_cast<int>(kSaltLength) ||
      iv->size() != static_cast<size_t>(ivLength)) {
    return fail(std::string(kMalformedDekInfo));
  }

  auto plaintext = decryptCbc(fetched->cipher.get(), *iv, ciphertext, passphrase);
  if (!plaintext || !isOneDerSequence(*plaintext)) {
    if (plaintext) OPENSSL_cleanse(plaintext->data(), plaintext->size());
    return fail(std::string(kDecryptionFailedText));
  }
  return std::move(*plaintext);
}

}  // namespace oci
