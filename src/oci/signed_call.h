// One attempt of a cloud call: the request formed anew, signed, sent through the process's one
// transport, and its answer read. How many attempts a call makes, and the waits between them,
// belong to the retry schedule, which calls this once per attempt.
//
// Forming: the URL is the host, "/" and the base path, the operation path, and "?" with the
// query string (query.h) when there are parameters. Host, Date, User-Agent, the opc- headers
// (a new "opc-request-id" of 32 hex digits from OpenSSL's secure random source every attempt;
// "opc-client-retries"; "opc-obo-token" with a delegation token) and the call's extra headers
// are sent in the order formRequest lists them, then request_signer.h's signature headers.
//
// Outcome (call_outcome.h):
//   - the host is not an https authority (url.h): "host is invalid. <reason>", not sent;
//   - signing fails: request_signer.h's error, not sent;
//   - no answer: the transport's error, unchanged;
//   - status 400 to 599: an answer with its ApiError (api_error.h);
//   - any other status: an answer, whose body the caller decodes (its status() fails when the
//     body could not be read whole).
//
// With a debug log, each attempt that is sent writes one line: method, URL, the status (or
// the transport's error) and the opc-request-id sent. Never headers or bodies: they carry the
// signature, tokens and the user's data.
#pragma once

#include <chrono>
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
#include "oci/call_outcome.h"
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

// What one operation sends, built by name ({.method = "GET", .operationPath = …}); what an
// operation leaves out is empty.
struct CallDetails {
  std::string method{};                    // "GET", "POST"
  std::string operationPath{};             // "/instances", already in URL form
  std::vector<QueryParameter> query{};     // unset parameters left out by the caller
  std::optional<std::string> body{};       // JSON text
  std::vector<HttpHeader> extraHeaders{};  // none of the names above
  std::string operationName{};             // "LaunchInstance"
  std::string referenceLink{};             // the operation's API reference page
  bool scheduleRetries = false;            // the schedule allows more than one attempt
  // How long the attempt waits for its answer; unset, the transport's default (HttpRequest).
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

CallOutcome signedCall(const ServiceEndpoint& endpoint, const CallDetails& call);

}  // namespace oci
