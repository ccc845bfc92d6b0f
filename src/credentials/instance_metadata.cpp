/*
 * Fetches an instance's region and identity documents one after another. readInstanceIdentity
 * calls get for each path; get builds the request, sends it with optional logging and turns a bad
 * answer into an error. The caller's `version` is shared by all these calls: the first success
 * settles it, and later requests go straight to that version. The first failure ends the whole
 * read, so no partial identity is returned.
 */
#include "credentials/instance_metadata.h"

#include <cctype>

#include "base/format.h"

namespace oci {
namespace {

// An unknown version is asked as version 2, with its header; only a known version 1 changes the
// path and drops the header.
HttpRequest metadataRequest(std::string_view path, MetadataVersion version) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::string(kMetadataRoot) + (version == MetadataVersion::kV1 ? "v1/" : "v2/") +
                std::string(path);
  if (version != MetadataVersion::kV1)
    request.headers.push_back({"Authorization", "Bearer Oracle"});
  request.timeout = kMetadataTimeout;
  return request;
}

// A good status is not enough: a response whose body failed to arrive counts as a failure, or a
// cut-off key or certificate could be passed on.
bool succeeded(const HttpResponse& response) {
  return response.statusCode >= 200 && response.statusCode < 300 && !response.bodyError;
}

Error failure(const HttpRequest& request,
              const std::expected<HttpResponse, TransportError>& answer) {
  // The missing answer has to be ruled out first, since the later lines dereference it. A body
  // error goes before the status text, which might read "200 OK" and explain nothing.
  if (!answer) return Error(format(kMetadataReadFailed, {request.url, answer.error()}));
  if (answer->bodyError) {
    return Error(format(kMetadataReadFailed, {request.url, *answer->bodyError}));
  }
  return Error(format(kMetadataReadFailed, {request.url, answer->statusText}));
}

std::expected<HttpResponse, TransportError> send(HttpTransport& transport,
                                                 const HttpRequest& request, Logger* debugLog) {
  auto answer = transport.send(request);
  if (debugLog != nullptr) {
    if (answer) {
      debugLog->printf(kMetadataAnsweredLogLine, {request.method, request.url, answer->statusText});
    } else {
      debugLog->printf(kMetadataNoAnswerLogLine, {request.method, request.url, answer.error()});
    }
  }
  return answer;
}

Result<std::string> get(HttpTransport& transport, std::string_view path, MetadataVersion& version,
                        Logger* debugLog) {
  HttpRequest request = metadataRequest(path, version);
  auto answer = send(transport, request, debugLog);
  // Falls back only on an error status that arrived whole while the version is still unknown. For
  // example, a 404 from v2 leads to the same path on v1.
  if (answer && !succeeded(*answer) && !answer->bodyError && version == MetadataVersion::kUnknown) {
    request = metadataRequest(path, MetadataVersion::kV1);
    answer = send(transport, request, debugLog);
    // Remembered only on success. When version 1 refuses too, the version stays unknown and the
    // next read starts with version 2 again.
    if (answer && succeeded(*answer)) version = MetadataVersion::kV1;
  } else if (answer && succeeded(*answer) && version == MetadataVersion::kUnknown) {
    version = MetadataVersion::kV2;
  }
  // After a fallback, `request` and `answer` both belong to the second attempt, so the error names
  // the v1 address.
  if (!answer || !succeeded(*answer)) return fail(failure(request, answer));
  return std::move(answer->body);
}

// The casts to unsigned char are needed because std::isspace is undefined for negative values,
// which a plain char can hold.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

}  // namespace

Result<InstanceIdentity> readInstanceIdentity(HttpTransport& transport, MetadataVersion& version,
                                              Logger* debugLog) {
  InstanceIdentity identity;
  auto region = get(transport, "instance/region", version, debugLog);
  if (!region) return fail(region.error());
  identity.region = trimmed(std::move(*region));
  // Checked after trimming, so an answer of only blanks or line ends is refused as well.
  if (identity.region.empty()) return fail(std::string(kMetadataEmptyRegion));

  const std::pair<std::string_view, std::string*> documents[] = {
      {"identity/cert.pem", &identity.leafCertificatePem},
      {"identity/key.pem", &identity.leafKeyPem},
      {"identity/intermediate.pem", &identity.intermediateCertificatePem},
  };
  // The documents are stored as they came, untrimmed. By now the region request has settled the
  // version, so these reads do not fall back.
  for (const auto& [path, target] : documents) {
    auto text = get(transport, path, version, debugLog);
    if (!text) return fail(text.error());
    *target = std::move(*text);
  }
  return identity;
}

}  // namespace oci
