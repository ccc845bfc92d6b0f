/*
 * Turns the bytes of a certificate file into PEM text that holds nothing but certificates. The
 * content is first tried as one DER certificate, then read block by block as PEM, and each
 * certificate found is parsed and written out anew. One bad block fails the whole call, so no
 * partial list gets out. The cache puts a comparison with the last good bytes in front of this
 * work.
 */
#include "http/trust_anchors.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "base/file.h"
#include "base/format.h"
#include "base/openssl_handle.h"

namespace oci {
namespace {

using Bio = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;
using Certificate = std::unique_ptr<X509, OpenSslFree<X509_free>>;
void freeOpenSslMemory(void* memory) {
  OPENSSL_free(memory);
}
using OpenSslText = std::unique_ptr<char, OpenSslFree<freeOpenSslMemory>>;
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslFree<freeOpenSslMemory>>;

Error certsError(std::string text) {
  return Error(std::string(kCertsErrorPrefix) + text);
}

// The certificate that is the whole of `der`, or nullptr.
Certificate parseWholeDer(std::string_view der, bool withTrust) {
  const auto* next = reinterpret_cast<const unsigned char*>(der.data());
  const auto* const end = next + der.size();
  const long size = static_cast<long>(der.size());
  Certificate certificate(withTrust ? d2i_X509_AUX(nullptr, &next, size)
                                    : d2i_X509(nullptr, &next, size));
  // Parsing moves `next` past what it consumed, so a gap before `end` means trailing bytes. A
  // failed parse gives nullptr either way.
  if (next != end) return nullptr;
  return certificate;
}

// The plain certificate form is written, so trust settings from a "TRUSTED CERTIFICATE" block do
// not reach the output.
bool appendPem(std::string& out, X509* certificate) {
  const Bio bio(BIO_new(BIO_s_mem()));
  if (bio == nullptr || PEM_write_bio_X509(bio.get(), certificate) != 1) return false;
  char* data = nullptr;
  // `data` points into the BIO's own memory and has to be copied before `bio` is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  out.append(data, static_cast<size_t>(size));
  return true;
}

// Whether the last PEM_read_bio failure was the plain end of the text.
bool reachedEnd() {
  // Looks at the newest queued error, so it must run right after the failed read, before another
  // OpenSSL call can add one.
  const unsigned long error = ERR_peek_last_error();
  return ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

}  // namespace

Result<std::string> trustAnchorsPem(std::string_view path, std::string_view content) {
  const OpenSslErrorScope errorScope;
  std::string pem;
  if (const Certificate der = parseWholeDer(content, false)) {
    if (!appendPem(pem, der.get())) return fail(certsError(format(kCertsNoneFormat, {path})));
    return pem;
  }

  const Bio text(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (text == nullptr) return fail(certsError(format(kCertsNoneFormat, {path})));
  // `block` counts the skipped blocks too: after a private key, a broken certificate is reported
  // as block 2.
  for (int block = 1;; ++block) {
    char* rawName = nullptr;
    char* rawHeader = nullptr;
    unsigned char* rawData = nullptr;
    long size = 0;
    const int read = PEM_read_bio(text.get(), &rawName, &rawHeader, &rawData, &size);
    // Ownership is taken before the result is checked, so that each way out of the loop body frees
    // the buffers.
    const OpenSslText name(rawName);
    const OpenSslText header(rawHeader);
    const OpenSslBytes data(rawData);
    if (read != 1) {
      if (reachedEnd()) break;
      return fail(certsError(format(kCertsMalformedFormat, {path, block})));
    }
    const std::string_view label(name.get());
    // Trust settings follow the certificate inside such a block; the plain parser would leave them
    // as trailing bytes.
    const bool trusted = label == PEM_STRING_X509_TRUSTED;
    if (!trusted && label != PEM_STRING_X509 && label != PEM_STRING_X509_OLD) continue;
    const Certificate certificate = parseWholeDer(
        std::string_view(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(size)),
        trusted);
    if (certificate == nullptr || !appendPem(pem, certificate.get())) {
      return fail(certsError(format(kCertsUnparsableFormat, {path, block})));
    }
  }
  if (pem.empty()) return fail(certsError(format(kCertsNoneFormat, {path})));
  return pem;
}

Result<std::string> readTrustAnchors(const std::string& path) {
  auto content = readWholeFile(path, kTrustAnchorsLimit);
  if (!content) return fail(Error::wrap(std::string(kCertsErrorPrefix), content.error()));
  return trustAnchorsPem(path, *content);
}

Result<std::string_view> TrustAnchorCache::read(const std::string& path) {
  auto content = readWholeFile(path, kTrustAnchorsLimit);
  if (!content) {
    valid_ = false;
    return fail(Error::wrap(std::string(kCertsErrorPrefix), content.error()));
  }
  // The same bytes make the same PEM text, whatever the path that named them.
  if (valid_ && *content == content_) return std::string_view(pem_);
  // Cleared before parsing, so that a failure cannot leave the older text marked as good.
  valid_ = false;
  auto pem = trustAnchorsPem(path, *content);
  if (!pem) return fail(pem.error());
  content_ = std::move(*content);
  pem_ = std::move(*pem);
  valid_ = true;
  return std::string_view(pem_);
}

}  // namespace oci
