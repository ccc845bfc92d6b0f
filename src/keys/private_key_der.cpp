#include "keys/private_key_der.h"

#include <openssl/core_dispatch.h>
#include <openssl/decoder.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <string>

#include "keys/der.h"

namespace oci {
namespace {

constexpr std::string_view kUnparseable = "failed to parse private key";

using DecoderContext = std::unique_ptr<OSSL_DECODER_CTX, OpenSslFree<OSSL_DECODER_CTX_free>>;
using Pkcs8Info = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslFree<PKCS8_PRIV_KEY_INFO_free>>;

const unsigned char* bytesOf(std::string_view der) {
  return reinterpret_cast<const unsigned char*>(der.data());
}

// RSAPrivateKey opens with two INTEGERs (version, modulus), PrivateKeyInfo with an INTEGER and
// the algorithm's SEQUENCE. OpenSSL's "type-specific" RSA decoder takes either, so the shape is
// what keeps PKCS#8 out of the PKCS#1 step.
bool hasPkcs1Shape(std::string_view der) {
  const auto outer = takeDerElement(der);
  if (!outer || outer->tag != kDerSequence || !der.empty()) return false;
  std::string_view fields = outer->content;
  const auto version = takeDerElement(fields);
  const auto modulus = takeDerElement(fields);
  return version && version->tag == kDerInteger && modulus && modulus->tag == kDerInteger;
}

}  // namespace

PrivateKey parsePkcs1RsaKey(std::string_view der) {
  const OpenSslErrorScope errorScope;
  if (!hasPkcs1Shape(der)) return nullptr;
  EVP_PKEY* decoded = nullptr;
  const DecoderContext decoder(OSSL_DECODER_CTX_new_for_pkey(
      &decoded, "DER", "type-specific", "RSA", OSSL_KEYMGMT_SELECT_PRIVATE_KEY, nullptr, nullptr));
  if (!decoder) return nullptr;
  // The shape check made sure the SEQUENCE fills `der`, so a decoded key used all of it.
  const unsigned char* next = bytesOf(der);
  size_t left = der.size();
  const bool ok = OSSL_DECODER_from_data(decoder.get(), &next, &left) == 1;
  PrivateKey key(decoded);
  return ok ? std::move(key) : nullptr;
}

Result<PrivateKey> parsePkcs8RsaKey(std::string_view der) {
  const OpenSslErrorScope errorScope;
  if (der.size() > LONG_MAX) return fail(std::string(kUnparseable));
  const unsigned char* next = bytesOf(der);
  const Pkcs8Info info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &next, static_cast<long>(der.size())));
  if (!info || next != bytesOf(der) + der.size()) return fail(std::string(kUnparseable));

  const ASN1_OBJECT* algorithm = nullptr;
  if (PKCS8_pkey_get0(&algorithm, nullptr, nullptr, nullptr, info.get()) != 1) {
    return fail(std::string(kUnparseable));
  }
  if (OBJ_obj2nid(algorithm) != NID_rsaEncryption) return fail(std::string(kNotRsaInPkcs8Text));
  PrivateKey key(EVP_PKCS82PKEY(info.get()));
  if (!key) return fail(std::string(kUnparseable));
  return key;
}

}  // namespace oci
