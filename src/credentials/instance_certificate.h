// The certificates of an instance's identity, as instance-principal credentials use them: the
// DER form that the federation request carries, the fingerprint that names the leaf in its key
// id, and the tenancy that OCI writes into the leaf's subject as "opc-tenant:<tenancy OCID>"
// (in an organizational unit; older certificates in the organization).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

inline constexpr std::string_view kNotACertificate = "%s is not a PEM X.509 certificate";
inline constexpr std::string_view kNoTenancy =
    "the leaf certificate names no tenancy (no \"opc-tenant:\" in its subject)";

struct Certificate {
  std::string der;
  std::string tenancy;  // "" when the subject names none
};

// The first certificate of `pem`. `what` names it in the error ("the leaf certificate").
Result<Certificate> readCertificate(std::string_view pem, std::string_view what);

// SHA-256 of `der` as colon-separated lower-case hex pairs ("ab:01:…").
std::string sha256Fingerprint(std::string_view der);

}  // namespace oci
