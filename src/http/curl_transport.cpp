#include "http/curl_transport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/format.h"
#include "http/response_reader.h"
#include "http/trust_anchors.h"
#include "http/user_info.h"

namespace oci {
namespace {

using std::chrono::steady_clock;

// The variables libcurl takes proxies from; their user-info must not reach an error text.
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY",
                                           "all_proxy"};

// What the callbacks of one call share with `send`.
struct Exchange {
  CURL* handle;
  std::chrono::milliseconds handshakeLimit;
  std::string_view upload;  // the request body not yet handed to libcurl
  ResponseReader reader;
  std::optional<steady_clock::time_point> handshakeStart;
  bool handshakeTimedOut = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* exchange) {
  const size_t bytes = size * count;
  static_cast<Exchange*>(exchange)->reader.addHeaderLine(std::string_view(data, bytes));
  return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* exchange) {
  const size_t bytes = size * count;
  // Fewer bytes than offered make libcurl stop reading: it closes an HTTP/1.1 connection and
  // resets an HTTP/2 stream.
  return static_cast<Exchange*>(exchange)->reader.addBody(std::string_view(data, bytes)) ? bytes
                                                                                         : 0;
}

size_t onUpload(char* buffer, size_t size, size_t count, void* data) {
  auto& exchange = *static_cast<Exchange*>(data);
  const size_t bytes = std::min(size * count, exchange.upload.size());
  exchange.upload.copy(buffer, bytes);
  exchange.upload.remove_prefix(bytes);
  return bytes;
}

// libcurl calls this right before a TLS handshake starts, so it marks the handshake's start.
CURLcode onTlsContext(CURL*, void*, void* exchange) {
  static_cast<Exchange*>(exchange)->handshakeStart = steady_clock::now();
  return CURLE_OK;
}

int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(data);
  if (!exchange.handshakeStart) return 0;
  curl_off_t handshakeDone = 0;
  curl_easy_getinfo(exchange.handle, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
  if (handshakeDone > 0) {
    exchange.handshakeStart.reset();
    return 0;
  }
  if (steady_clock::now() - *exchange.handshakeStart < exchange.handshakeLimit) return 0;
  exchange.handshakeTimedOut = true;
  return 1;
}

// "GET" → "Get": how error texts name the call.
std::string operationName(std::string_view method) {
  std::string name;
  for (const char c : method) {
    name += name.empty() ? asciiUpper(c) : asciiLower(c);
  }
  return name;
}

std::vector<std::string> proxyUrls() {
  std::vector<std::string> urls;
  for (const char* name : kProxyVariables) {
    if (const char* value = std::getenv(name)) urls.emplace_back(value);
  }
  return urls;
}

Error requestError(const HttpRequest& request, std::string_view reason) {
  const std::vector<std::string> secrets = proxyUrls();
  return Error(redactUserInfo(format(kRequestErrorFormat, {operationName(request.method),
                                                           withoutUserInfo(request.url), reason}),
                              secrets));
}

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, isTokenChar);
}

bool isFieldValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The request's headers for libcurl, with libcurl's own additions switched off.
Result<CurlHeaderList> headerList(const HttpRequest& request) {
  std::vector<std::string> lines;
  for (const HttpHeader& header : request.headers) {
    if (!isToken(header.name)) return fail(format(kBadHeaderNameFormat, {header.name}));
    if (!isFieldValue(header.value)) return fail(format(kBadHeaderValueFormat, {header.name}));
    // "Name;" is libcurl's way to send a header with an empty value.
    lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!findHeader(request.headers, name)) lines.push_back(std::string(name) + ":");
  }
  CurlHeaderList list;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return fail(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    (void)list.release();
    list.reset(longer);
  }
  return list;
}

// Sets options and remembers the first that libcurl refuses.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}
  template <class T>
  void set(CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(handle_, option, value);
    if (code != CURLE_OK && !refused_) refused_ = code;
  }
  // For options a libcurl build may lack without harm.
  template <class T>
  void setIfSupported(CURLoption option, T value) {
    (void)curl_easy_setopt(handle_, option, value);
  }
  std::optional<CURLcode> refused() const { return refused_; }

 private:
  CURL* handle_;
  std::optional<CURLcode> refused_;
};

void setBody(Options& options, const HttpRequest& request, Exchange& exchange) {
  if (request.body || request.method == "POST") {
    // libcurl sends a request again when a reused connection dies before any answer, which
    // suits a GET. A body comes from a read callback that cannot rewind, so a launch or a
    // notification is never sent twice that way: the call fails instead.
    exchange.upload = request.body ? std::string_view(*request.body) : std::string_view();
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.upload.size()));
    options.set(CURLOPT_READFUNCTION, onUpload);
    options.set(CURLOPT_READDATA, &exchange);
    if (request.method != "POST") options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    options.set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    options.set(CURLOPT_NOBODY, 1L);
  } else {
    options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

void setTrust(Options& options, const std::optional<std::string_view>& anchors) {
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  options.set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!anchors) return;
  // libcurl copies the blob. With a blob it skips its CA file but would still read a CA folder.
  curl_blob blob{const_cast<char*>(anchors->data()), anchors->size(), CURL_BLOB_COPY};
  options.set(CURLOPT_CAINFO_BLOB, &blob);
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  options.set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
  options.set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
}

long curlMilliseconds(std::chrono::milliseconds duration) {
  // libcurl reads 0 as "no limit"; a zero or negative limit means the call has no time at all.
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(duration.count(), 1));
}

void setLimits(Options& options, const TransportLimits& limits, std::chrono::milliseconds timeout) {
  options.set(CURLOPT_CONNECTTIMEOUT_MS, curlMilliseconds(limits.connect));
  options.set(CURLOPT_TIMEOUT_MS, curlMilliseconds(timeout));
  options.set(CURLOPT_TCP_KEEPALIVE, 1L);
  options.set(CURLOPT_TCP_KEEPIDLE, static_cast<long>(limits.keepAlive.count()));
  options.set(CURLOPT_TCP_KEEPINTVL, static_cast<long>(limits.keepAlive.count()));
  options.set(CURLOPT_MAXCONNECTS, limits.maxIdle);
  options.set(CURLOPT_MAXAGE_CONN, static_cast<long>(limits.idleTimeout.count()));
}

void setCallbacks(Options& options, Exchange& exchange) {
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_HEADERFUNCTION, onHeader);
  options.set(CURLOPT_HEADERDATA, &exchange);
  options.set(CURLOPT_WRITEFUNCTION, onBody);
  options.set(CURLOPT_WRITEDATA, &exchange);
  options.set(CURLOPT_SSL_CTX_FUNCTION, onTlsContext);
  options.set(CURLOPT_SSL_CTX_DATA, &exchange);
  options.set(CURLOPT_NOPROGRESS, 0L);
  options.set(CURLOPT_XFERINFOFUNCTION, onProgress);
  options.set(CURLOPT_XFERINFODATA, &exchange);
}

// Why a transfer that ended with `code` got no whole answer. A refused or unreachable
// connection may pass (a network that is down for a moment); a name that does not resolve, a
// certificate that is not trusted or a proxy's refusal will not pass by trying again soon.
TransportFailure failureOf(CURLcode code, bool headComplete) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::kTimeout;
    case CURLE_COULDNT_CONNECT:
      return TransportFailure::kTemporaryNetworkFailure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return headComplete ? TransportFailure::kEarlyEnd : TransportFailure::kBrokenConnection;
    case CURLE_PARTIAL_FILE:
      return headComplete ? TransportFailure::kEarlyEnd : TransportFailure::kBrokenConnection;
    default:
      return TransportFailure::kOther;
  }
}

// What a finished transfer amounts to: the answer (a body that broke off is its bodyError),
// or the error of a call that got none.
std::expected<HttpResponse, TransportError> outcome(const HttpRequest& request, CURLcode code,
                                                    Exchange& exchange, const char* errorText) {
  if (code == CURLE_OK || exchange.reader.errorBodyCut()) {
    return std::move(exchange.reader).finish();
  }
  const bool headComplete = exchange.reader.headComplete();
  HttpResponse response = std::move(exchange.reader).finish();
  if (response.bodyError) return response;
  std::string reason;
  if (exchange.handshakeTimedOut) {
    reason =
        format(kTlsHandshakeTimeoutFormat, {static_cast<int64_t>(exchange.handshakeLimit.count())});
  } else if (code == CURLE_SEND_FAIL_REWIND) {
    // Only the resend after a dead reused connection rewinds: no authentication, redirects or
    // Expect here.
    reason = kClosedBeforeAnswerText;
  } else {
    reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  }
  // A proxy that answered the tunnel request with a refusal will refuse the next one too,
  // whatever code libcurl reports for it.
  long tunnelStatus = 0;
  curl_easy_getinfo(exchange.handle, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
  TransportFailure failure = failureOf(code, headComplete);
  if (exchange.handshakeTimedOut) failure = TransportFailure::kTimeout;
  if (tunnelStatus >= 300) failure = TransportFailure::kOther;
  TransportError error(requestError(request, reason), failure);
  if (!headComplete) return std::unexpected(std::move(error));
  response.bodyError = std::move(error);
  return response;
}

}  // namespace

CurlTransport::CurlTransport(const Environment& environment, TransportLimits limits)
    : environment_(environment), limits_(limits), handle_(curl_easy_init()) {}

std::expected<HttpResponse, TransportError> CurlTransport::send(const HttpRequest& request) {
  if (!global_.ok() || handle_ == nullptr) return fail(requestError(request, kNoCurlText));
  if (!isToken(request.method)) {
    return fail(requestError(request, format(kBadMethodFormat, {request.method})));
  }
  std::optional<std::string_view> anchors;
  const std::optional<std::string> certsPath = environment_.get(kCertsPathVariable);
  if (certsPath && !certsPath->empty()) {
    auto pem = trustAnchors_.read(*certsPath);
    if (!pem) return fail(requestError(request, pem.error().message()));
    anchors = *pem;
  }
  auto headers = headerList(request);
  if (!headers) return fail(requestError(request, headers.error().message()));

  CURL* const handle = handle_.get();
  // Clears every option of the previous call; the open connections stay.
  curl_easy_reset(handle);
  Exchange exchange{handle, limits_.tlsHandshake, {}, {}, std::nullopt};
  Options options(handle);
  options.set(CURLOPT_URL, request.url.c_str());
  options.set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.setIfSupported(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  options.set(CURLOPT_HTTPHEADER, headers->get());
  // The request's headers (the signature among them) never go to a proxy.
  options.set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  options.set(CURLOPT_ERRORBUFFER, errorBuffer_);
  setBody(options, request, exchange);
  setTrust(options, anchors);
  setLimits(options, limits_, request.timeout);
  setCallbacks(options, exchange);
  if (const auto refused = options.refused()) {
    return fail(requestError(request, curl_easy_strerror(*refused)));
  }
  errorBuffer_[0] = '\0';
  return outcome(request, curl_easy_perform(handle), exchange, errorBuffer_);
}

}  // namespace oci
