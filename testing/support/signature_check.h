// Checks a request signature the way the service does: with the public half of the key alone,
// by OpenSSL's verifier, never by signing again.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/openssl_handle.h"
#include "http/http.h"
#include "keys/private_key.h"
#include "oci/request_signer.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci::testing {

// The public half of the test process's RSA key (test_keys.h), read back from its PEM text.
inline PrivateKey testPublicKey() {
  const auto key = parsePrivateKey(rsaPkcs1Pem(), std::nullopt);
  if (!key) die("the test key");
  const std::string pem = publicKeyPem(*key);
  const Bio bio(orDie(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), "a BIO"));
  return PrivateKey(orDie(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), "PUBKEY"));
}

// Whether `signature` (standard Base64 with padding) is an RSASSA-PKCS1-v1_5 signature over
// the SHA-256 digest of `text`, made by the private half of `key`.
inline bool verifiesWith(EVP_PKEY* key, std::string_view text, std::string_view signature) {
  std::string raw(signature.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  const int decoded = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(signature.data()),
                                      static_cast<int>(signature.size()));
  if (decoded < 0 || signature.size() % 4 != 0) return false;
  // EVP_DecodeBlock counts the bytes that "=" padding stands for.
  const size_t padding = signature.size() - (signature.find_last_not_of('=') + 1);
  if (padding > 2) return false;
  raw.resize(static_cast<size_t>(decoded) - padding);

  const std::unique_ptr<EVP_MD_CTX, OpenSslFree<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
  return context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(context.get(), out, raw.size(),
                          reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

inline bool verifiesWithTestKey(std::string_view text, std::string_view signature) {
  return verifiesWith(testPublicKey().get(), text, signature);
}

// A public key from its DER SubjectPublicKeyInfo, or null.
inline PrivateKey publicKeyFromDer(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return PrivateKey(d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der.size())));
}

// The value of the "signature" item of an Authorization header, or "" when there is none.
inline std::string signatureItem(std::string_view authorization) {
  constexpr std::string_view kItem = ",signature=\"";
  const size_t start = authorization.find(kItem);
  if (start == std::string_view::npos || !authorization.ends_with('"')) return "";
  const size_t from = start + kItem.size();
  return std::string(authorization.substr(from, authorization.size() - 1 - from));
}

// The value of the "keyId" item of an Authorization header, or "".
inline std::string keyIdItem(std::string_view authorization) {
  constexpr std::string_view kItem = ",keyId=\"";
  const size_t start = authorization.find(kItem);
  if (start == std::string_view::npos) return "";
  const size_t from = start + kItem.size();
  const size_t end = authorization.find('"', from);
  return end == std::string_view::npos ? "" : std::string(authorization.substr(from, end - from));
}

// Whether `request` carries a signature by the private half of `key` over the headers that the
// service expects for its method.
inline bool signedBy(const HttpRequest& request, EVP_PKEY* key) {
  const auto authorization = findHeader(request.headers, "Authorization");
  if (!authorization) return false;
  const bool obo = findHeader(request.headers, "opc-obo-token").has_value();
  const auto names = signedHeaderNames(request.method, obo);
  const auto text = signingString(request, names);
  return text && verifiesWith(key, *text, signatureItem(*authorization));
}

}  // namespace oci::testing
