// What an OCI instance learns about itself from the instance metadata service, plain HTTP on
// the link-local address 169.254.169.254: its region and the identity certificates from which
// instance-principal credentials are made.
//
// Version 2 of the service (/opc/v2/, with "Authorization: Bearer Oracle") is asked first.
// Older instances answer only version 1 (/opc/v1/, no header): when version 2 answers the
// first request with an error status, that request and the rest go to version 1, and the
// version that answered is remembered for later reads. A request that gets no answer is not
// repeated on the other version: the same address will not answer it either. Each request may
// take at most kMetadataTimeout, so a machine that is not an OCI instance fails in seconds.
//
// The requests go through the process's transport, so a proxy named for plain HTTP
// (http_proxy, with no_proxy) is used as for any other request. With a debug log, each request
// writes one line: method, URL and the status (or the transport's error); never a body, which
// holds the instance's private key.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/logger.h"
#include "http/http.h"

namespace oci {

inline constexpr std::string_view kMetadataRoot = "http://169.254.169.254/opc/";
inline constexpr std::chrono::seconds kMetadataTimeout{10};
// "can not read <URL> from the instance metadata service: <status text or transport error>"
inline constexpr std::string_view kMetadataReadFailed =
    "can not read %s from the instance metadata service: %v";
inline constexpr std::string_view kMetadataAnsweredLogLine = "%s %s: %s";
inline constexpr std::string_view kMetadataNoAnswerLogLine = "%s %s: no answer: %v";
inline constexpr std::string_view kMetadataEmptyRegion =
    "the instance metadata service gave an empty region";

enum class MetadataVersion { kUnknown, kV2, kV1 };

struct InstanceIdentity {
  std::string region;                      // a short key ("iad") or an identifier, trimmed
  std::string leafCertificatePem;          // identity/cert.pem
  std::string leafKeyPem;                  // identity/key.pem
  std::string intermediateCertificatePem;  // identity/intermediate.pem
};

// Four GETs: instance/region, identity/cert.pem, identity/key.pem, identity/intermediate.pem.
// `version` is what earlier reads learnt, updated by this one. `debugLog` may be null.
Result<InstanceIdentity> readInstanceIdentity(HttpTransport& transport, MetadataVersion& version,
                                              Logger* debugLog);

}  // namespace oci
