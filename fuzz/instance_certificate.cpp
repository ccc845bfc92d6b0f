// An instance's identity certificate (PEM), read for its DER and tenancy. A certificate read,
// written back as PEM, reads the same.
#include "credentials/instance_certificate.h"

#include <openssl/err.h>

#include <cstdint>
#include <string>

#include "base/base64.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const auto certificate = readCertificate(fuzz::asText(data, size), "the leaf certificate");
  fuzz::check(ERR_peek_error() == 0, "OpenSSL's error queue is left as found");
  if (!certificate) return 0;
  fuzz::check(!certificate->der.empty(), "a certificate has DER");
  const std::string base64 = base64Encode(certificate->der);
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (size_t at = 0; at < base64.size(); at += 64) pem += base64.substr(at, 64) + "\n";
  pem += "-----END CERTIFICATE-----\n";
  const auto again = readCertificate(pem, "the leaf certificate");
  fuzz::check(again && again->der == certificate->der && again->tenancy == certificate->tenancy,
              "a certificate written back reads the same");
  (void)sha256Fingerprint(certificate->der);
  return 0;
}
