// An HttpTransport that answers from a script, in order, and keeps every request it was sent,
// so tests see exactly what went on the wire. An answer past the end of the script is a
// transport error (kScriptEnded), which a test notices as an unexpected failure.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http.h"
#include "http/status_text.h"

namespace oci::testing {

inline constexpr std::string_view kScriptEnded = "scripted transport: no answer left";

// An answer as the real transport reports one whose status line carried no reason phrase (as
// over HTTP/2): "200 OK", "500 Internal Server Error".
inline HttpResponse httpResponse(int status, std::string body = "",
                                 std::vector<HttpHeader> headers = {}) {
  return HttpResponse{status, statusText(status, ""), std::move(headers), std::move(body), {}};
}

class ScriptedTransport final : public HttpTransport {
 public:
  std::expected<HttpResponse, TransportError> send(const HttpRequest& request) override {
    requests.push_back(request);
    if (onSend) onSend(request);
    if (script.empty()) return fail(std::string(kScriptEnded));
    std::expected<HttpResponse, TransportError> next = std::move(script.front());
    script.pop_front();
    return next;
  }

  // Queues an answer with this status, body and headers.
  void answer(int status, std::string body = "", std::vector<HttpHeader> headers = {}) {
    script.emplace_back(httpResponse(status, std::move(body), std::move(headers)));
  }
  // Queues a failure without an answer, with the transport's text.
  void refuse(std::string transportError) { script.emplace_back(fail(std::move(transportError))); }

  std::deque<std::expected<HttpResponse, TransportError>> script;
  std::vector<HttpRequest> requests;               // every request sent, in order
  std::function<void(const HttpRequest&)> onSend;  // runs at each send, e.g. to move a clock
};

}  // namespace oci::testing
