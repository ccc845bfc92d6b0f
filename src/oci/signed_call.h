// One attempt of a cloud call: the request formed anew, signed, sent through the process's one
// transport, and its answer read. How many attempts a call makes, and the waits between them,
// belong to the retry schedule, which calls this once per attempt.
//
// Forming: the URL is the host, "/" and the base path, the operation path, and "?" with the
// query string (query.h) when there are parameters. The headers, in this order:
//   Host                the URL's host and port, the value that is signed
//   Date                the clock's time when the attempt is formed (http_date.h)
//   User-Agent          as the endpoint gives it (client_info.h)
//   Accept              */*
//   Content-Type        application/json, with or without a body
//   opc-client-info     oci-launcher/<version>
//   opc-request-id      16 bytes from OpenSSL's secure random source as 32 lower-case hex
//                       digits, new for every attempt
//   opc-client-retries  "true" when the call's schedule allows more than one attempt
//   opc-obo-token       the endpoint's delegation token, when it has one
//   the call's extra headers (opc-retry-token), as given
// then Content-Length, X-Content-SHA256 and Authorization from request_signer.h.
//
// Outcome:
//   - the host is not an https authority (url.h): "host is invalid. <reason>", nothing sent;
//   - signing fails: request_signer.h's error (the provider's own, or "can not compute
//     signature while signing the request <reason>: "), nothing sent;
//   - no answer: the transport's error text, unchanged;
//   - status 400 to 599: an ApiError (api_error.h), kept in the outcome, whose text() is the
//     outcome's error text;
//   - any other status: success, with the answer's body for the caller to decode; but when the
//     body could not be read whole (HttpResponse::bodyError), that error.
// The HTTP response is in the outcome exactly when an answer came.
//
// With a debug log, each attempt that is sent writes one line: method, URL, the status (or
// the transport's error) and the opc-request-id sent. Never headers or bodies: they carry the
// signature, tokens and the user's data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/logger.h"
#include "http/http.h"
#include "http/query.h"
#include "oci/api_error.h"
#include "oci/credentials.h"

namespace oci {

inline constexpr std::string_view kHostInvalid = "host is invalid. %s";
inline constexpr std::string_view kRequestIdFailed = "can not make a request id: %s";
inline constexpr std::string_view kAnsweredLogLine = "%s %s: %s (opc-request-id %s)";
inline constexpr std::string_view kNoAnswerLogLine = "%s %s: no answer: %v (opc-request-id %s)";

// One service in one region, as every call of its client sees it. The references must outlive
// the calls made with it.
struct ServiceEndpoint {
  std::string serviceName;  // "Identity", "Compute"; named by ApiError texts
  std::string host;         // "https://iaas.eu-frankfurt-1.oraclecloud.com"
  std::string basePath;     // "20160918"
  std::string userAgent;
  const CredentialsProvider& credentials;  // asked for keyID and privateKey at every attempt
  HttpTransport& transport;
  const Clock& clock;
  std::optional<std::string> oboToken;  // instance-principal delegation
  Logger* debugLog = nullptr;           // set by the client when OCI_LAUNCHER_DEBUG asks for it
};

// What one operation sends.
struct CallDetails {
  std::string method;                    // "GET", "POST"
  std::string operationPath;             // "/instances", already in URL form
  std::vector<QueryParameter> query;     // unset parameters left out by the caller
  std::optional<std::string> body;       // JSON text
  std::vector<HttpHeader> extraHeaders;  // none of the names above
  std::string operationName;             // "LaunchInstance"
  std::string referenceLink;             // the operation's API reference page
  bool scheduleRetries = false;          // the schedule allows more than one attempt
};

struct CallOutcome {
  Status status;
  std::optional<HttpResponse> response;  // whenever the service answered
  std::optional<ApiError> apiError;      // for statuses 400 to 599
  // Why no whole answer came: set when the transport failed, or a success answer's body did
  // not arrive whole.
  TransportFailure failure = TransportFailure::kOther;
  bool sent = false;  // the request went to the transport (it may still have got no answer)
};

CallOutcome signedCall(const ServiceEndpoint& endpoint, const CallDetails& call);

}  // namespace oci
