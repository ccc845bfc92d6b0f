#include "keys/fingerprint.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include "base/ascii.h"
#include "base/openssl_handle.h"

namespace oci {
namespace {

constexpr std::string_view kEncodeFailed = "can not encode the public key: ";
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<std::string> apiKeyFingerprint(const PrivateKey& key) {
  const OpenSslErrorScope errorScope;
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(key.get(), &der);
  if (length <= 0) {
    char reason[256] = "unknown";
    if (const unsigned long code = ERR_peek_last_error(); code != 0) {
      ERR_error_string_n(code, reason, sizeof reason);
    }
    return fail(std::string(kEncodeFailed) + reason);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const int digested =
      EVP_Digest(der, static_cast<size_t>(length), digest, &size, EVP_md5(), nullptr);
  OPENSSL_free(der);
  if (digested != 1) return fail(std::string(kEncodeFailed) + "MD5 is not available");
  std::string fingerprint;
  for (unsigned int i = 0; i < size; ++i) {
    if (i > 0) fingerprint += ':';
    fingerprint += kHexDigits[digest[i] >> 4];
    fingerprint += kHexDigits[digest[i] & 0x0f];
  }
  return fingerprint;
}

bool sameFingerprint(std::string_view a, std::string_view b) {
  return asciiLower(trimmed(a)) == asciiLower(trimmed(b));
}

}  // namespace oci
