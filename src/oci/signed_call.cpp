#include "oci/signed_call.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

#include "base/format.h"
#include "base/openssl_handle.h"
#include "http/http_date.h"
#include "http/url.h"
#include "oci/client_info.h"
#include "oci/request_signer.h"

namespace oci {
namespace {

constexpr std::string_view kUnknownReason = "no reason given";
constexpr std::string_view kRequestIdHeader = "opc-request-id";
constexpr std::string_view kJson = "application/json";

// 16 secure random bytes as 32 lower-case hexadecimal digits.
Result<std::string> newRequestId() {
  const OpenSslErrorScope errorScope;
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    return fail(format(kRequestIdFailed, {reason != nullptr ? reason : kUnknownReason}));
  }
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string id;
  for (const unsigned char byte : bytes) {
    id += kHexDigits[byte >> 4];
    id += kHexDigits[byte & 0x0f];
  }
  return id;
}

std::string requestUrl(const ServiceEndpoint& endpoint, const CallDetails& call) {
  std::string url = endpoint.host;
  if (!endpoint.basePath.empty()) {
    url += '/';
    url += endpoint.basePath;
  }
  url += call.operationPath;
  if (const std::string query = queryString(call.query); !query.empty()) {
    url += '?';
    url += query;
  }
  return url;
}

Result<HttpRequest> formRequest(const ServiceEndpoint& endpoint, const CallDetails& call) {
  const auto authority = serviceAuthority(endpoint.host);
  if (!authority) return fail(format(kHostInvalid, {authority.error().message()}));
  auto requestId = newRequestId();
  if (!requestId) return fail(requestId.error());

  HttpRequest request;
  request.method = call.method;
  request.url = requestUrl(endpoint, call);
  // Host is set explicitly so that what is sent is what was signed, whatever the transport
  // would make of a port in the URL.
  request.headers = {
      {"Host", std::string(*authority)},
      {std::string(kDateHeader), imfFixdate(endpoint.clock.wallNow())},
      {"User-Agent", endpoint.userAgent},
      {"Accept", "*/*"},
      {std::string(kContentTypeHeader), std::string(kJson)},
      {"opc-client-info", clientInfo()},
      {std::string(kRequestIdHeader), std::move(*requestId)},
      {"opc-client-retries", call.scheduleRetries ? "true" : "false"},
  };
  if (endpoint.oboToken) {
    request.headers.push_back({std::string(kOboTokenHeader), *endpoint.oboToken});
  }
  request.headers.insert(request.headers.end(), call.extraHeaders.begin(), call.extraHeaders.end());
  request.body = call.body;
  if (call.timeout) request.timeout = *call.timeout;
  return request;
}

void logAttempt(Logger* log, const HttpRequest& request,
                const std::expected<HttpResponse, TransportError>& answer) {
  if (log == nullptr) return;
  const std::string_view requestId = findHeader(request.headers, kRequestIdHeader).value_or("");
  if (answer) {
    log->printf(kAnsweredLogLine, {request.method, request.url, answer->statusText, requestId});
  } else {
    log->printf(kNoAnswerLogLine, {request.method, request.url, answer.error(), requestId});
  }
}

}  // namespace

CallOutcome signedCall(const ServiceEndpoint& endpoint, const CallDetails& call) {
  auto request = formRequest(endpoint, call);
  if (!request) return NoAnswer{NoAnswer::Stage::kNotSent, request.error()};
  if (auto signedStatus = signRequest(*request, endpoint.credentials); !signedStatus) {
    return NoAnswer{NoAnswer::Stage::kNotSent, signedStatus.error()};
  }

  std::expected<HttpResponse, TransportError> answer = endpoint.transport.send(*request);
  logAttempt(endpoint.debugLog, *request, answer);
  if (!answer) {
    const TransportFailure failure = answer.error().failure();
    return NoAnswer{NoAnswer::Stage::kSent, std::move(answer.error()), failure};
  }
  std::optional<ApiError> apiError;
  if (isErrorStatus(answer->statusCode)) {
    apiError = makeApiError(
        *answer, {endpoint.serviceName, call.operationName, call.method + " " + request->url,
                  clientInfo(), call.referenceLink, endpoint.clock.wallNow()});
  }
  return CallOutcome(std::move(*answer), std::move(apiError));
}

}  // namespace oci
