/*
 * Turns PEM text into the DER bytes and the tenancy that federation needs, and computes the
 * fingerprint of such bytes. readCertificate parses with OpenSSL, encodes the certificate again as
 * DER and searches the subject through tenancyIn. A subject without a tenancy is no error here:
 * the field stays empty and the caller decides.
 */
#include "credentials/instance_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "base/format.h"
#include "base/openssl_handle.h"

namespace oci {
namespace {

using Bio = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;
using X509Handle = std::unique_ptr<X509, OpenSslFree<X509_free>>;

constexpr std::string_view kTenantPrefix = "opc-tenant:";

// The tenancy in an entry of `nid` ("opc-tenant:<OCID>"), or "".
std::string tenancyIn(const X509_NAME* subject, int nid) {
  // A subject may hold several entries of one kind, so each search goes on after the last index
  // found, starting from -1, until a negative index says there are no more. With "opc-instance:…"
  // before "opc-tenant:…", the first entry is passed over and the second gives the OCID.
  for (int i = X509_NAME_get_index_by_NID(subject, nid, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, nid, i)) {
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    // The length is passed explicitly because ASN.1 string data need not end with a null
    // character.
    const std::string_view value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                                 static_cast<size_t>(ASN1_STRING_length(data)));
    if (value.starts_with(kTenantPrefix)) return std::string(value.substr(kTenantPrefix.size()));
  }
  return "";
}

}  // namespace

Result<Certificate> readCertificate(std::string_view pem, std::string_view what) {
  const OpenSslErrorScope errorScope;
  // The BIO reads straight from the caller's memory without copying it, so `pem` must stay valid
  // until parsing is done.
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // The PEM reader skips text before the first certificate block. A block of another kind, such as
  // a private key, does not count as a certificate.
  const X509Handle certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                   : nullptr);
  if (!certificate) return fail(format(kNotACertificate, {what}));

  Certificate result;
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) return fail(format(kNotACertificate, {what}));
  result.der.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);

  const X509_NAME* subject = X509_get_subject_name(certificate.get());
  result.tenancy = tenancyIn(subject, NID_organizationalUnitName);
  // The organization is searched only when no organizational unit names a tenancy, so the unit
  // wins when both do.
  if (result.tenancy.empty()) result.tenancy = tenancyIn(subject, NID_organizationName);
  return result;
}

std::string sha256Fingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr);
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string fingerprint;
  // SHA-256 gives 32 bytes, hence 32 pairs and 31 colons, 95 characters in all. The byte 0xba
  // becomes 'b' from its high half and 'a' from its low half.
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) fingerprint += ':';
    fingerprint += kHexDigits[digest[i] >> 4];
    fingerprint += kHexDigits[digest[i] & 0x0f];
  }
  return fingerprint;
}

}  // namespace oci
