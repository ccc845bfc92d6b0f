/*
 * Turns a Message and the settings into one POST, sends it, and reduces the final answer to a
 * Status. Control runs from NtfyNotifier::post to sendNTFYNotification, which decides whether to
 * send and logs a success, then to postNtfyMessage, which checks the address and judges the
 * status, and to exchangeWithNtfy, which loops over redirects. An error goes back up the same
 * path, and the text put in front of it names the stage that failed.
 */
#include "notify/ntfy.h"

#include "base/format.h"
#include "http/query.h"
#include "notify/redirect.h"

namespace oci {
namespace {

constexpr std::string_view kBadLocationPrefix = "bad redirect location: ";

HttpRequest ntfyRequest(const Config& cfg, const Message& message) {
  HttpRequest request;
  request.method = "POST";
  request.url = ntfyTopicUrl(cfg);
  request.body = ntfyBody(message);
  request.timeout = kNtfyTimeLimit;
  request.headers = {{"Content-Type", "application/json"}, {"Markdown", "yes"}};
  if (!cfg.NTFYToken.empty())
    request.headers.push_back({"Authorization", "Bearer " + cfg.NTFYToken});
  request.headers.push_back({"Tags", std::string(message.tags)});
  if (message.priority >= 1 && message.priority <= 5) {
    request.headers.push_back({"Priority", std::to_string(message.priority)});
  }
  return request;
}

}  // namespace

std::string ntfyTopicUrl(const Config& cfg) {
  return cfg.NTFYServer + "/" + pathSegmentEncode(cfg.NTFYTopic);
}

Result<HttpResponse> exchangeWithNtfy(HttpRequest request, HttpTransport& transport,
                                      const Clock& clock) {
  // Taken before the first send, so the time each hop uses is charged to one shared limit.
  const auto deadline = clock.steadyNow() + kNtfyTimeLimit;
  for (int redirects = 0;; ++redirects) {
    auto answer = transport.send(request);
    if (!answer) return fail(Error(answer.error()));
    const auto location = findHeader(answer->headers, "Location");
    // Without a place to go, a redirect is just an answer that is not 200.
    if (!isRedirect(answer->statusCode) || !location || location->empty()) return answer;
    // The counter holds the redirects already followed: at 10, eleven requests have gone out and
    // the eleventh answer is one more redirect.
    if (redirects == kMaxNtfyRedirects) return fail(std::string(kTooManyRedirectsText));
    auto next = redirectedRequest(request, *location);
    if (!next) return fail(Error::wrap(std::string(kBadLocationPrefix), next.error()));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steadyNow());
    // The cast truncates toward zero, so less than a whole millisecond left also ends the
    // exchange.
    if (left <= std::chrono::milliseconds::zero()) return fail(std::string(kRedirectTimeText));
    next->timeout = left;
    // The next hop is built from the request just sent, so a header dropped on one hop stays
    // dropped afterwards.
    request = std::move(*next);
  }
}

std::string ntfyBody(const Message& message) {
  return message.title + "\n\n" + message.body;
}

Status sendNTFYNotification(const Config& cfg, const Message& message, HttpTransport& transport,
                            const Clock& clock, Logger& logger) {
  if (!cfg.NTFYEnabled || cfg.NTFYTopic.empty()) return {};
  if (auto posted = postNtfyMessage(cfg, message, transport, clock); !posted) return posted;
  logger.println({kNtfySentText});
  return {};
}

Status postNtfyMessage(const Config& cfg, const Message& message, HttpTransport& transport,
                       const Clock& clock) {
  HttpRequest request = ntfyRequest(cfg, message);
  // Checked before anything is sent, so a bad server setting is reported as a request error, not a
  // send error.
  if (const auto origin = httpOrigin(request.url); !origin) {
    return fail(Error::wrap(std::string(kNtfyRequestErrorPrefix), origin.error()));
  }
  const auto answer = exchangeWithNtfy(std::move(request), transport, clock);
  if (!answer) return fail(Error::wrap(std::string(kNtfySendErrorPrefix), answer.error()));
  if (answer->statusCode != 200) return fail(format(kNtfyStatusFormat, {answer->statusCode}));
  return {};
}

NtfyNotifier::NtfyNotifier(Config cfg, HttpTransport& transport, const Clock& clock, Logger& logger)
    : cfg_(std::move(cfg)), transport_(transport), clock_(clock), logger_(logger) {}

Status NtfyNotifier::post(const Message& message) {
  return sendNTFYNotification(cfg_, message, transport_, clock_, logger_);
}

}  // namespace oci
