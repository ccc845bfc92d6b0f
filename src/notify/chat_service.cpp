#include "notify/chat_service.h"

#include <charconv>
#include <cmath>

#include "base/json_body.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace oci {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kDiscordWebhookPath = "/api/webhooks/";
// A service's own error text is a sentence; an answer may hold anything up to the body limit.
constexpr size_t kMaxDescriptionLength = 300;

size_t unitsOf(const utf8::Rune& rune, LengthUnit unit) {
  return unit == LengthUnit::kUtf16 && rune.valid && rune.value > 0xFFFF ? 2 : 1;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A webhook URL split where hiddenWebhookUrl cuts it.
struct WebhookParts {
  std::string_view userInfo;  // with its "@"; empty when none
  std::string shown;          // scheme, host and the kept path, without user information
  std::string_view secret;    // the rest
};

WebhookParts splitWebhook(std::string_view url) {
  WebhookParts parts;
  const size_t schemeEnd = url.find("://");
  const size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  const size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userInfo = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }
  parts.shown = std::string(url.substr(0, hostStart)) + std::string(authority);
  std::string_view rest = url.substr(authorityEnd);
  const std::string_view kept = rest.starts_with(kDiscordWebhookPath) ? kDiscordWebhookPath : "/";
  if (rest.starts_with(kept)) rest.remove_prefix(kept.size());
  parts.shown += kept;
  parts.secret = rest;
  return parts;
}

}  // namespace

std::string cutToLength(std::string_view text, size_t limit, LengthUnit unit) {
  size_t units = 0;
  size_t fitting = 0;  // bytes of the longest start that leaves room for the ellipsis
  for (size_t at = 0; at < text.size();) {
    const utf8::Rune rune = utf8::decode(text.substr(at));
    units += unitsOf(rune, unit);
    if (units > limit) return std::string(text.substr(0, fitting)) + std::string(kEllipsis);
    at += rune.width;
    if (units <= limit - 1) fitting = at;
  }
  return std::string(text);
}

std::string plainMessageText(const Message& message) {
  std::string_view title = message.title;
  while (title.starts_with('#')) title.remove_prefix(1);
  if (title.starts_with(' ')) title.remove_prefix(1);
  std::string body = message.body;
  replaceAll(body, "**", "");
  std::string out(title);
  out += "\n\n";
  size_t lineStart = 0;
  while (lineStart <= body.size()) {
    size_t lineEnd = body.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = body.size();
    std::string_view line = std::string_view(body).substr(lineStart, lineEnd - lineStart);
    if (line.starts_with("- ")) {
      out += "\u2022 ";
      line.remove_prefix(2);
    }
    out += line;
    if (lineEnd == body.size()) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
  return out;
}

std::string hideSecret(std::string text, std::string_view secret, std::string_view replacement) {
  if (secret.empty()) return text;
  replaceAll(text, secret, replacement);
  const std::string quoted = quote(secret);
  const std::string_view inner = std::string_view(quoted).substr(1, quoted.size() - 2);
  if (inner != secret) replaceAll(text, inner, replacement);
  return text;
}

std::string hiddenWebhookUrl(std::string_view url) {
  return splitWebhook(url).shown + std::string(kHiddenText);
}

std::string hideWebhookUrl(std::string text, std::string_view url) {
  const WebhookParts parts = splitWebhook(url);
  const std::string hidden = parts.shown + std::string(kHiddenText);
  text = hideSecret(std::move(text), url, hidden);
  // The transport shows the URL without its user information; a body may echo a part of it.
  text = hideSecret(std::move(text), parts.secret, kHiddenText);
  if (parts.userInfo.size() > 1) {
    text = hideSecret(std::move(text), parts.userInfo.substr(0, parts.userInfo.size() - 1),
                      kHiddenText);
  }
  return text;
}

std::optional<std::chrono::milliseconds> retryAfterHeader(const HttpResponse& answer) {
  const auto value = findHeader(answer.headers, "Retry-After");
  if (!value || value->empty()) return std::nullopt;
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
  if (error != std::errc() || end != value->data() + value->size() || seconds < 0) {
    return std::nullopt;
  }
  return waitFromSeconds(static_cast<double>(seconds));
}

std::optional<nlohmann::json> answerObject(const HttpResponse& answer) {
  if (answer.bodyError) return std::nullopt;
  auto json = parseJsonBody(answer.body);
  if (!json || !json->is_object()) return std::nullopt;
  return std::move(*json);
}

std::string textMember(const nlohmann::json& object, std::string_view name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

std::optional<std::chrono::milliseconds> waitFromSeconds(double seconds) {
  // Anything past a day is as long as a day: no channel waits for it anyway.
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return std::chrono::milliseconds(
      static_cast<int64_t>(std::ceil(std::min(seconds, 86400.0) * 1000)));
}

std::string chatStatusError(std::string_view service, int statusCode,
                            std::string_view description) {
  std::string text = std::string(service) + " returned status " + std::to_string(statusCode);
  if (!description.empty()) {
    text += ": " + quote(cutToLength(description, kMaxDescriptionLength, LengthUnit::kCodePoint));
  }
  if (statusCode >= 300 && statusCode <= 399) text += " (a redirect, not followed)";
  return text;
}

Result<HttpResponse> exchangeWithChatService(
    const HttpRequest& request, HttpTransport& transport, Sleeper& sleeper,
    const std::function<std::optional<std::chrono::milliseconds>(const HttpResponse&)>&
        retryAfter) {
  auto answer = transport.send(request);
  if (!answer) return fail(Error(answer.error()));
  if (answer->statusCode != 429) return std::move(*answer);
  const auto wait = retryAfter(*answer);
  if (!wait || *wait > kMaxChatRetryWait) return std::move(*answer);
  sleeper.sleepFor(*wait);
  auto again = transport.send(request);
  if (!again) return fail(Error(again.error()));
  return std::move(*again);
}

}  // namespace oci
