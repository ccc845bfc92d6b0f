// The process's one HttpTransport, on libcurl. main makes exactly one and lends it to the cloud
// clients and the notification; its pool of open connections lives as long as it does, so later
// calls and later attempts reuse connections (TLS sessions included).
//
// What goes on the wire:
//   - HTTPS, with HTTP/2 when the server offers it in the TLS handshake (ALPN), else HTTP/1.1;
//     plain HTTP/1.1 for an http:// URL (an ntfy server may be one).
//   - Proxies as curl reads them from the process environment at every call: https_proxy or
//     HTTPS_PROXY for https:// URLs, http_proxy (lower case only) for http:// URLs, ALL_PROXY,
//     and NO_PROXY / no_proxy. An https:// URL goes through an HTTP proxy as a CONNECT tunnel.
//   - The request's headers as given, in order; libcurl adds Host, Content-Length for a body
//     when the request has none, and Proxy-Connection on a plain-HTTP request through a proxy;
//     no Accept, Expect or Content-Type of its own. The request's headers never go to a proxy
//     (not in CONNECT). A redirect is returned as the answer it is, never followed.
//
// Trust: when OCI_DEFAULT_CERTS_PATH is set and not empty, the certificates in that file
// (trust_anchors.h) are the only trust anchors, for the servers and for an HTTPS proxy; the
// system's CA file and CA folder are not used. The variable is read from the Environment at
// every call, because .env may set it after the transport was made. A file that cannot be used
// fails every call before anything is sent. Without the variable, the system trust store. The
// file is read at every call, its certificates parsed again only when its bytes changed
// (TrustAnchorCache).
// Certificate and host-name verification are always on.
//
// Limits (TransportLimits, defaults as below):
//   connect         30 s to set up a connection (name resolution, TCP, proxy tunnel, TLS).
//   tlsHandshake    10 s for a TLS handshake. libcurl counts the handshake as part of
//                   connecting, so the transport notes when a handshake begins (libcurl's TLS
//                   context callback) and its progress callback, which libcurl calls about
//                   once a second, ends the call when the handshake is not done in time: the
//                   limit holds to within about a second.
//   keepAlive       TCP keep-alive probes after 30 s idle, then every 30 s.
//   maxIdle         at most 100 connections kept open for reuse.
//   idleTimeout     a connection idle for 90 s is not reused but closed.
//   HttpRequest::timeout (60 s by default) bounds the whole call, connecting included.
//
// Answers: the final answer's status, headers and body (response_reader.h has the head and
// the body limits). An answer whose head arrived but whose body broke off (connection lost,
// time-out) is still an answer, with bodyError set. When a reused connection turns out dead
// before any byte of the answer, libcurl sends a request without a body once more on a new
// connection; a request with a body (a launch, a notification) is not sent again: the call
// fails with kClosedBeforeAnswerText, and only the caller's retry schedule may repeat it.
//
// Errors: `<Method> "<url>": <reason>`, Method as in "Get" or "Post", for example
//   Get "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?…": Failed to connect
//   to 127.0.0.1 port 3128 after 0 ms: Connection refused
// The reason is libcurl's, or one of the texts below. No error text holds URL user-info (the
// request's or a proxy's), a request header or the body.
//
// Not for concurrent use: the program calls it from its one thread of control.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string_view>

#include "base/environment.h"
#include "http/curl_handle.h"
#include "http/http.h"
#include "http/trust_anchors.h"

namespace oci {

inline constexpr std::string_view kRequestErrorFormat = "%s %q: %s";
inline constexpr std::string_view kTlsHandshakeTimeoutFormat =
    "TLS handshake timed out after %d milliseconds";
inline constexpr std::string_view kBadHeaderNameFormat = "invalid header field name %q";
inline constexpr std::string_view kBadHeaderValueFormat = "invalid header field value for %q";
inline constexpr std::string_view kBadMethodFormat = "invalid method %q";
inline constexpr std::string_view kNoCurlText = "libcurl could not be initialised";
inline constexpr std::string_view kClosedBeforeAnswerText =
    "the connection closed before any answer; the request was not sent again";

struct TransportLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  std::chrono::milliseconds tlsHandshake = std::chrono::seconds(10);
  std::chrono::seconds keepAlive{30};
  long maxIdle = 100;
  std::chrono::seconds idleTimeout{90};
};

class CurlTransport final : public HttpTransport {
 public:
  // `environment` must outlive the transport.
  explicit CurlTransport(const Environment& environment, TransportLimits limits = {});
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override;

 private:
  const Environment& environment_;
  const TransportLimits limits_;
  CurlGlobal global_;  // before handle_, so that it ends after it
  CurlEasy handle_;
  TrustAnchorCache trustAnchors_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace oci
