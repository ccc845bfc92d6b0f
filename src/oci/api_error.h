// ApiError: the error of a cloud call that the service answered with a status from 400 to 599.
//
// Its text is the nine lines kApiErrorFirstLine to kSupportLine below, filled and joined by
// "\n" with none after the last; a line break inside the service's message adds lines of its
// own. For example:
//
//   Error returned by Compute Service. Http Status Code: 500. Error Code: InternalError. Opc
//     request id: 6e1f…. Message: Out of host capacity.          <- one line
//   Operation Name: LaunchInstance
//   Timestamp: 2024-05-14 09:05:00 +0000 GMT
//   Client Version: oci-launcher/0.1.0
//   Request Endpoint: POST https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances
//   Troubleshooting Tips: See https://docs.oracle.com/… for more information about …
//   Also see https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance for …
//   To get more info on the failing request, set OCI_LAUNCHER_DEBUG=1 and run the program again.
//   If you are unable to resolve this Compute issue, please contact Oracle support and …
//
// The service's message ends the first line: the launch loop looks there for "Out of host
// capacity". The "Also see" line is left out when the operation has no reference link. The
// debug line names the variable under which the service clients log each request they send.
//
// makeApiError reads the answer:
//   - the request id from its "opc-request-id" header ("" without one);
//   - the timestamp from its "Date" header (http_date.h), else the time of receipt in the local
//     zone;
//   - code and message from its body, a JSON object whose text members "code" and "message"
//     are taken when present (code "BadErrorResponse" and message "" otherwise);
//   - a body the transport could not read whole (HttpResponse::bodyError): code
//     "BadErrorResponse", message "The body of the response was not readable, due to :<reason>";
//   - a body that is not JSON, or JSON but not an object, or whose "code" or "message" is not a
//     text (null included): code "BadErrorResponse", message
//     "Failed to parse json from response body due to: <reason>. With response body <body>.",
//     where a body over kMaxQuotedBodyBytes shows only its start and its length.
// The request's own headers (Authorization, tokens) never reach an ApiError.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http/http_date.h"

namespace oci {

inline constexpr std::string_view kBadErrorResponse = "BadErrorResponse";
inline constexpr std::string_view kUnreadableBody =
    "The body of the response was not readable, due to :%s";
inline constexpr std::string_view kUnparseableBody =
    "Failed to parse json from response body due to: %s. With response body %s.";
// A body longer than this is quoted by its first bytes and its length: "<start>... (N bytes in
// all)".
inline constexpr size_t kMaxQuotedBodyBytes = 4096;
inline constexpr std::string_view kQuotedBodyStart = "%s... (%d bytes in all)";
inline constexpr std::string_view kApiErrorFirstLine =
    "Error returned by %s Service. Http Status Code: %d. Error Code: %s. Opc request id: %s. "
    "Message: %s";
inline constexpr std::string_view kOperationNameLine = "Operation Name: %s";
inline constexpr std::string_view kTimestampLine = "Timestamp: %s";
inline constexpr std::string_view kClientVersionLine = "Client Version: %s";
inline constexpr std::string_view kRequestEndpointLine = "Request Endpoint: %s";
inline constexpr std::string_view kTroubleshootingLine =
    "Troubleshooting Tips: See %s for more information about resolving this error.";
inline constexpr std::string_view kOperationReferenceLine =
    "Also see %s for details on this operation's requirements.";
inline constexpr std::string_view kDebugLine =
    "To get more info on the failing request, set OCI_LAUNCHER_DEBUG=1 and run the program "
    "again.";
inline constexpr std::string_view kSupportLine =
    "If you are unable to resolve this %s issue, please contact Oracle support and provide them "
    "this full error message.";

inline constexpr std::string_view kTroubleshootingLink =
    "https://docs.oracle.com/iaas/Content/API/References/apierrors.htm#apierrors_%d__%d_%s";

struct ApiError {
  std::string targetService;  // "Identity", "Compute"
  int statusCode = 0;
  std::string code;
  std::string opcRequestId;
  std::string message;
  std::string operationName;  // "ListAvailabilityDomains", "ListInstances", "LaunchInstance"
  ZonedTime timestamp;
  std::string clientVersion;           // "oci-launcher/0.1.0"
  std::string requestEndpoint;         // "GET https://…/20160918/instances?compartmentId=…"
  std::string troubleshootingLink;     // troubleshootingLink(statusCode, code)
  std::string operationReferenceLink;  // "" leaves its line out

  std::string text() const;
};

// What the caller knows of the call that the answer does not say.
struct ApiErrorContext {
  std::string targetService;
  std::string operationName;
  std::string requestEndpoint;
  std::string clientVersion;
  std::string operationReferenceLink;
  // When the answer arrived; shown when it has no readable Date header.
  std::chrono::system_clock::time_point receivedAt;
};

// 400 to 599: the statuses an ApiError is made for.
bool isErrorStatus(int statusCode);

// REQUIRES: isErrorStatus(response.statusCode).
ApiError makeApiError(const HttpResponse& response, ApiErrorContext context);

// The API error reference's entry for this status and code (the code in lower case).
std::string troubleshootingLink(int statusCode, std::string_view code);

}  // namespace oci
