#include "oci/api_error.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/format.h"
#include "base/json_body.h"
#include "base/utf8.h"

namespace oci {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kNotAnObject = "the body is not a JSON object";
constexpr std::string_view kMemberNotText = "member %q is not a string";

// Sets `member` from the object when it holds a text there; the reason when it holds another
// kind of value.
std::optional<std::string> takeText(const Json& object, const char* member, std::string& out) {
  const auto it = object.find(member);
  if (it == object.end()) return std::nullopt;
  if (!it->is_string()) return format(kMemberNotText, {member});
  out = it->get<std::string>();
  return std::nullopt;
}

// The body as an error text quotes it: whole up to kMaxQuotedBodyBytes, else its start (never
// cut inside a UTF-8 sequence) and its length, so a large body cannot fill the log.
std::string quotedBody(const std::string& body) {
  if (body.size() <= kMaxQuotedBodyBytes) return body;
  size_t end = kMaxQuotedBodyBytes;
  // Back off over continuation bytes to the start of the character the limit falls in, unless
  // that character ends exactly at the limit.
  size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(body[start]) & 0xc0) == 0x80) --start;
  if (start < end && utf8::decode(std::string_view(body).substr(start)).width > end - start) {
    end = start;
  }
  return format(kQuotedBodyStart, {body.substr(0, end), static_cast<int64_t>(body.size())});
}

// Code and message from an error body, or the parse failure's message.
void readErrorBody(const std::string& body, ApiError& error) {
  const auto parsed = parseJsonBody(body);
  std::optional<std::string> reason;
  std::string code(kBadErrorResponse);
  std::string message;
  if (!parsed) {
    reason = parsed.error().message();
  } else if (!parsed->is_object()) {
    reason = std::string(kNotAnObject);
  } else {
    reason = takeText(*parsed, "code", code);
    if (!reason) reason = takeText(*parsed, "message", message);
  }
  if (reason) {
    error.code = kBadErrorResponse;
    error.message = format(kUnparseableBody, {*reason, quotedBody(body)});
    return;
  }
  error.code = std::move(code);
  error.message = std::move(message);
}

}  // namespace

bool isErrorStatus(int statusCode) {
  return statusCode >= 400 && statusCode <= 599;
}

std::string troubleshootingLink(int statusCode, std::string_view code) {
  return format(kTroubleshootingLink, {statusCode, statusCode, asciiLower(code)});
}

ApiError makeApiError(const HttpResponse& response, ApiErrorContext context) {
  ApiError error;
  error.targetService = std::move(context.targetService);
  error.statusCode = response.statusCode;
  error.opcRequestId = std::string(findHeader(response.headers, "opc-request-id").value_or(""));
  const auto date = findHeader(response.headers, "Date");
  auto timestamp = date ? parseHttpDate(*date) : std::nullopt;
  error.timestamp = timestamp ? std::move(*timestamp) : localZonedTime(context.receivedAt);
  if (response.bodyError) {
    error.code = kBadErrorResponse;
    error.message = format(kUnreadableBody, {response.bodyError->message()});
  } else {
    readErrorBody(response.body, error);
  }
  error.operationName = std::move(context.operationName);
  error.clientVersion = std::move(context.clientVersion);
  error.requestEndpoint = std::move(context.requestEndpoint);
  error.troubleshootingLink = troubleshootingLink(error.statusCode, error.code);
  error.operationReferenceLink = std::move(context.operationReferenceLink);
  return error;
}

std::string ApiError::text() const {
  std::string text =
      format(kApiErrorFirstLine, {targetService, statusCode, code, opcRequestId, message});
  const auto addLine = [&text](std::string line) {
    text += '\n';
    text += line;
  };
  addLine(format(kOperationNameLine, {operationName}));
  addLine(format(kTimestampLine, {displayTimestamp(timestamp)}));
  addLine(format(kClientVersionLine, {clientVersion}));
  addLine(format(kRequestEndpointLine, {requestEndpoint}));
  addLine(format(kTroubleshootingLine, {troubleshootingLink}));
  if (!operationReferenceLink.empty()) {
    addLine(format(kOperationReferenceLine, {operationReferenceLink}));
  }
  addLine(std::string(kDebugLine));
  addLine(format(kSupportLine, {targetService}));
  return text;
}

}  // namespace oci
