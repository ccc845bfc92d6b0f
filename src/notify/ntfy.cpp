#include "notify/ntfy.h"

#include <cmath>
#include <cstdio>

#include "base/format.h"
#include "http/query.h"
#include "notify/redirect.h"

namespace oci {
namespace {

constexpr std::string_view kBadLocationPrefix = "bad redirect location: ";

HttpRequest ntfyRequest(const Config& cfg, const NtfyMessage& message) {
  HttpRequest request;
  request.method = "POST";
  request.url = ntfyTopicUrl(cfg);
  request.body = message.body;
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
  const auto deadline = clock.steadyNow() + kNtfyTimeLimit;
  for (int redirects = 0;; ++redirects) {
    auto answer = transport.send(request);
    if (!answer) return fail(Error(answer.error()));
    const auto location = findHeader(answer->headers, "Location");
    // Without a place to go, a redirect is just an answer that is not 200.
    if (!isRedirect(answer->statusCode) || !location || location->empty()) return answer;
    if (redirects == kMaxNtfyRedirects) return fail(std::string(kTooManyRedirectsText));
    auto next = redirectedRequest(request, *location);
    if (!next) return fail(Error::wrap(std::string(kBadLocationPrefix), next.error()));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steadyNow());
    if (left <= std::chrono::milliseconds::zero()) return fail(std::string(kRedirectTimeText));
    next->timeout = left;
    request = std::move(*next);
  }
}

std::string formatOneDecimal(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Widening to double is exact, and glibc prints the exact binary value rounded half to even,
  // so a float that is exactly a tie (1.25) goes to the even digit.
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return std::string(text, static_cast<size_t>(length));
}

std::string ntfyMessage(const Config& cfg, bool success) {
  const std::string ocpus = formatOneDecimal(cfg.OCPUS);
  const std::string memory = formatOneDecimal(cfg.MemoryInGbs);
  return format(kNtfyMessageFormat, {success ? kNtfySuccessTitle : kNtfyFailureTitle, kNtfyStatus,
                                     cfg.Region, cfg.Shape, ocpus, memory});
}

bool notificationGoes(const Config& cfg, bool success) {
  return cfg.NTFYEnabled && !cfg.NTFYTopic.empty() && (success || cfg.NTFYNotifyFailures);
}

Status sendNTFYNotification(const Config& cfg, bool success, HttpTransport& transport,
                            const Clock& clock, Logger& logger, std::string_view postscript) {
  if (!notificationGoes(cfg, success)) return {};
  std::string body = ntfyMessage(cfg, success);
  if (!postscript.empty()) {
    body += kNtfyPostscriptSeparator;
    body += postscript;
  }
  return postNtfyMessage(
      cfg, {std::move(body), success ? kNtfySuccessTags : kNtfyFailureTags, cfg.NTFYPriority},
      transport, clock, logger);
}

Status postNtfyMessage(const Config& cfg, const NtfyMessage& message, HttpTransport& transport,
                       const Clock& clock, Logger& logger) {
  if (!cfg.NTFYEnabled || cfg.NTFYTopic.empty()) return {};
  if (auto delivered = deliverNtfyMessage(cfg, message, transport, clock); !delivered) {
    return delivered;
  }
  logger.println({kNtfySentText});
  return {};
}

Status deliverNtfyMessage(const Config& cfg, const NtfyMessage& message, HttpTransport& transport,
                          const Clock& clock) {
  HttpRequest request = ntfyRequest(cfg, message);
  if (const auto origin = httpOrigin(request.url); !origin) {
    return fail(Error::wrap(std::string(kNtfyRequestErrorPrefix), origin.error()));
  }
  const auto answer = exchangeWithNtfy(std::move(request), transport, clock);
  if (!answer) return fail(Error::wrap(std::string(kNtfySendErrorPrefix), answer.error()));
  if (answer->statusCode != 200) return fail(format(kNtfyStatusFormat, {answer->statusCode}));
  return {};
}

}  // namespace oci
