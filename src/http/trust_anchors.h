// The certificates named by OCI_DEFAULT_CERTS_PATH, which replace the system's trust store for
// every TLS connection of the transport. The file holds one DER certificate, or PEM text with
// one or more "CERTIFICATE" blocks (also "X509 CERTIFICATE" and OpenSSL's "TRUSTED
// CERTIFICATE"); other PEM blocks and text between blocks are passed over.
//
// A file that cannot be used is an error, never a reason to fall back to the system store:
//
//   OCI_DEFAULT_CERTS_PATH: open <path>: no such file or directory    (any read error)
//   OCI_DEFAULT_CERTS_PATH: read <path>: file is larger than 16 MiB   (kTrustAnchorsLimit)
//   OCI_DEFAULT_CERTS_PATH: read <path>: no end after 5 s (a pipe or device that does not end)
//   OCI_DEFAULT_CERTS_PATH: <path> holds no certificate in DER or PEM form
//   OCI_DEFAULT_CERTS_PATH: <path>: PEM block <n> is malformed
//   OCI_DEFAULT_CERTS_PATH: <path>: PEM certificate in block <n> cannot be parsed
//
// A certificate that is broken is an error rather than skipped, since a silently missing
// anchor shows up much later as a puzzling verification failure.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

inline constexpr std::string_view kCertsPathVariable = "OCI_DEFAULT_CERTS_PATH";

inline constexpr std::string_view kCertsErrorPrefix = "OCI_DEFAULT_CERTS_PATH: ";
inline constexpr std::string_view kCertsNoneFormat = "%s holds no certificate in DER or PEM form";
inline constexpr std::string_view kCertsMalformedFormat = "%s: PEM block %d is malformed";
inline constexpr std::string_view kCertsUnparsableFormat =
    "%s: PEM certificate in block %d cannot be parsed";

// Every certificate of `content` (the bytes of the file at `path`, which names it in errors)
// as PEM text, ready to be handed to libcurl as the only trust anchors.
Result<std::string> trustAnchorsPem(std::string_view path, std::string_view content);

// The same for the file at `path`, read whole.
Result<std::string> readTrustAnchors(const std::string& path);

// readTrustAnchors for one call after another, without parsing the same certificates again:
// the file is read at every call, and when it holds the same bytes as at the last call that
// succeeded, that call's PEM text is handed out again. Anything else (another file, a file
// changed in any way) is parsed as readTrustAnchors does, with its errors; errors are never
// kept, so a file that cannot be used fails every call.
class TrustAnchorCache {
 public:
  // The PEM text, valid until the next call.
  Result<std::string_view> read(const std::string& path);

 private:
  std::string content_;  // the file's bytes at the last good call
  std::string pem_;      // what they gave
  bool valid_ = false;
};

}  // namespace oci
