// One HTTP exchange as the cloud calls and the notification see it, and the transport that
// carries it. The process has one transport (curl_transport.h), shared by every client and the
// notification, so open connections are reused across calls and attempts; tests replace it
// with a scripted fake.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace oci {

struct HttpHeader {
  std::string name;
  std::string value;
};

// The value of the first header called `name` (letter case ignored), or nullopt.
std::optional<std::string_view> findHeader(const std::vector<HttpHeader>& headers,
                                           std::string_view name);

struct HttpRequest {
  std::string method;               // "GET", "POST"
  std::string url;                  // absolute: scheme, host, path and query
  std::vector<HttpHeader> headers;  // sent as given, in this order
  std::optional<std::string> body;  // sent with its length; none for a GET
  // From the start (connecting included) to the last byte of the answer.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

// Why a request got no whole answer, as far as retrying it could help.
enum class TransportFailure {
  kTimeout,                  // the time ran out (connecting, the TLS handshake, the answer)
  kTemporaryNetworkFailure,  // the connection could not be made, as when a network is down
  kBrokenConnection,         // reset or closed while the request or its answer was under way
  kEarlyEnd,                 // the answer's body ended before it was whole
  kOther,                    // TLS trust, a proxy's refusal, a bad request, a body over its limit
};

// A transport's error: the text a user reads, and why no whole answer came.
class TransportError : public Error {
 public:
  TransportError(Error error, TransportFailure failure = TransportFailure::kOther)
      : Error(std::move(error)), failure_(failure) {}
  TransportFailure failure() const { return failure_; }

 private:
  TransportFailure failure_;
};

// Limits on what is kept of an answer's body, so a bad server or proxy cannot exhaust the memory
// of a small machine.
inline constexpr size_t kMaxErrorBodyBytes = size_t{1} << 20;     // statuses 400 to 599
inline constexpr size_t kMaxSuccessBodyBytes = size_t{16} << 20;  // every other status

struct HttpResponse {
  int statusCode = 0;
  // The three-digit code, a blank and the reason phrase: "500 Internal Server Error". The
  // standard phrase for the code when the server sent none (as in HTTP/2).
  std::string statusText;
  std::vector<HttpHeader> headers;
  std::string body;
  // Set when the answer's head arrived but its body could not be read whole: the connection
  // broke or the time ran out (`body` holds what was read), or a success body passed
  // kMaxSuccessBodyBytes ("answer body exceeds 16777216 bytes"). An error body (400 to 599)
  // past kMaxErrorBodyBytes is not an error: `body` keeps the first kMaxErrorBodyBytes and the
  // connection is closed.
  std::optional<TransportError> bodyError;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The answer, or — when none came (name resolution, proxy, connection, TLS, time-out, an
  // unusable trust-anchor file) — an error with the transport's text. Never follows redirects.
  // No error text holds URL user-info, request headers or the body.
  virtual std::expected<HttpResponse, TransportError> send(const HttpRequest& request) = 0;
};

}  // namespace oci
