// Keys made at run time and written out by OpenSSL's own encoders, so tests of our readers
// never depend on fixtures of unknown origin. Every function aborts the test binary when
// OpenSSL fails: a test without its input would only report something misleading.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/private_key.h"

namespace oci::testing {

[[noreturn]] inline void die(const char* what) {
  std::fprintf(stderr, "OpenSSL could not make %s\n", what);
  std::abort();
}
template <class T>
T* orDie(T* made, const char* what) {
  if (made == nullptr) die(what);
  return made;
}
inline void orDie(int status, const char* what) {
  if (status != 1) die(what);
}

using Bio = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;
using Certificate = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<EVP_PKEY_CTX_free>>;
using LibraryContext = std::unique_ptr<OSSL_LIB_CTX, OpenSslFree<OSSL_LIB_CTX_free>>;
using Provider = std::unique_ptr<OSSL_PROVIDER, OpenSslFree<OSSL_PROVIDER_unload>>;
using Cipher = std::unique_ptr<EVP_CIPHER, OpenSslFree<EVP_CIPHER_free>>;

inline PrivateKey generateKey(const char* algorithm, size_t rsaBits = 0) {
  const KeyContext context(
      orDie(EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr), algorithm));
  orDie(EVP_PKEY_keygen_init(context.get()), algorithm);
  if (rsaBits != 0) {
    orDie(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), static_cast<int>(rsaBits)), algorithm);
  }
  if (std::string_view(algorithm) == "EC") {
    orDie(EVP_PKEY_CTX_set_group_name(context.get(), "P-256"), algorithm);
  }
  EVP_PKEY* key = nullptr;
  orDie(EVP_PKEY_generate(context.get(), &key), algorithm);
  return PrivateKey(key);
}
inline PrivateKey generateRsaKey(size_t bits) {
  return generateKey("RSA", bits);
}
inline PrivateKey generateEcKey() {
  return generateKey("EC");
}
inline PrivateKey generateEd25519Key() {
  return generateKey("ED25519");
}

// Everything written to a memory BIO by `write`.
template <class Write>
std::string written(Write write) {
  const Bio bio(orDie(BIO_new(BIO_s_mem()), "a memory BIO"));
  orDie(write(bio.get()), "PEM text");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// The key's own structure: PKCS#1 "RSA PRIVATE KEY" for RSA, SEC1 "EC PRIVATE KEY" for EC;
// with `cipher`, encrypted the legacy way (Proc-Type and DEK-Info headers).
inline std::string traditionalPem(const PrivateKey& key, const EVP_CIPHER* cipher = nullptr,
                                  std::string_view passphrase = "") {
  return written([&](BIO* bio) {
    return PEM_write_bio_PrivateKey_traditional(
        bio, key.get(), cipher, reinterpret_cast<const unsigned char*>(passphrase.data()),
        static_cast<int>(passphrase.size()), nullptr, nullptr);
  });
}

// PKCS#8 "PRIVATE KEY".
inline std::string pkcs8Pem(const PrivateKey& key) {
  return written([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

// PKCS#8 "ENCRYPTED PRIVATE KEY" (PBES2 with AES-256-CBC).
inline std::string encryptedPkcs8Pem(const PrivateKey& key, const std::string& passphrase) {
  return written([&](BIO* bio) {
    return PEM_write_bio_PKCS8PrivateKey(bio, key.get(), EVP_aes_256_cbc(), nullptr, 0, nullptr,
                                         const_cast<char*>(passphrase.c_str()));
  });
}

// SubjectPublicKeyInfo "PUBLIC KEY".
inline std::string publicKeyPem(const PrivateKey& key) {
  return written([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); });
}

// The DER that `key` is written as in a traditional PEM block: for RSA, PKCS#1 RSAPrivateKey,
// which holds every private number, so equal DER means an equal key.
inline std::string privateDer(const EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PrivateKey(key, &der);
  if (size <= 0) die("private key DER");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

// PKCS#8 PrivateKeyInfo.
inline std::string pkcs8Der(const EVP_PKEY* key) {
  const std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslFree<PKCS8_PRIV_KEY_INFO_free>> info(
      orDie(EVP_PKEY2PKCS8(key), "PKCS#8"));
  unsigned char* der = nullptr;
  const int size = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der);
  if (size <= 0) die("PKCS#8 DER");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

// For RSA, PKCS#1 RSAPublicKey.
inline std::string publicDer(const EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int size = i2d_PublicKey(key, &der);
  if (size <= 0) die("public key DER");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

// Any bytes as a PEM block, by OpenSSL's encoder; `headers` are "Name: value\n" lines.
inline std::string pemOf(const std::string& label, std::string_view bytes,
                         const std::string& headers = "") {
  return written([&](BIO* bio) {
    const int size = static_cast<int>(bytes.size());
    return PEM_write_bio(bio, label.c_str(), headers.c_str(),
                         reinterpret_cast<const unsigned char*>(bytes.data()), size) > 0
               ? 1
               : 0;
  });
}

// The bytes of the first PEM block in `pem`, as OpenSSL's own reader decodes them.
inline std::string pemBytes(const std::string& pem) {
  const Bio bio(orDie(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), "a BIO"));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long size = 0;
  orDie(PEM_read_bio(bio.get(), &name, &header, &data, &size), "PEM bytes");
  std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(size));
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return bytes;
}

using SubjectEntries = std::vector<std::pair<std::string, std::string>>;

// An X.509 certificate for `key` whose subject has `subject`'s entries ({"OU", "…"}), signed
// by `issuerKey` (self-signed when that is `key`).
inline std::string certificatePem(const PrivateKey& key, const SubjectEntries& subject,
                                  const PrivateKey& issuerKey) {
  const Certificate certificate(orDie(X509_new(), "a certificate"));
  X509* x = certificate.get();
  orDie(X509_set_version(x, X509_VERSION_3), "a certificate version");
  orDie(ASN1_INTEGER_set(X509_get_serialNumber(x), 1), "a serial number");
  orDie(X509_gmtime_adj(X509_getm_notBefore(x), 0), "a start time");
  orDie(X509_gmtime_adj(X509_getm_notAfter(x), 3600), "an end time");
  X509_NAME* name = X509_get_subject_name(x);
  for (const auto& [field, value] : subject) {
    orDie(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0),
          "a subject");
  }
  X509_NAME* issuer = X509_get_issuer_name(x);
  orDie(
      X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("test issuer"), -1, -1, 0),
      "an issuer");
  orDie(X509_set_pubkey(x, key.get()), "a certificate key");
  if (X509_sign(x, issuerKey.get(), EVP_sha256()) <= 0) die("a signature");
  return written([&](BIO* bio) { return PEM_write_bio_X509(bio, x); });
}

// A self-signed X.509 certificate for `key`.
inline std::string certificatePem(const PrivateKey& key) {
  return certificatePem(key, {{"CN", "test"}}, key);
}

// A cipher for writing legacy-encrypted PEM, from a library context of the test's own with the
// default and the legacy provider (DES-CBC lives there), so the process's default context
// stays as the code under test finds it.
struct LegacyWritingCipher {
  LibraryContext context;
  Provider defaults;
  Provider legacy;
  Cipher cipher;  // declared last: released before the providers it comes from
};
inline LegacyWritingCipher legacyWritingCipher(const std::string& name) {
  LegacyWritingCipher fetched;
  fetched.context.reset(orDie(OSSL_LIB_CTX_new(), "a library context"));
  fetched.defaults.reset(orDie(OSSL_PROVIDER_load(fetched.context.get(), "default"), "default"));
  fetched.legacy.reset(orDie(OSSL_PROVIDER_load(fetched.context.get(), "legacy"), "legacy"));
  fetched.cipher.reset(
      orDie(EVP_CIPHER_fetch(fetched.context.get(), name.c_str(), nullptr), name.c_str()));
  return fetched;
}

}  // namespace oci::testing
