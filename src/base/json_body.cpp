#include "base/json_body.h"

#include <string_view>

namespace oci {
namespace {

using Json = nlohmann::json;

// Takes the parser's reason for refusing a text; every other event is accepted and dropped.
class ParseErrorCatcher final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    reason = error.what();
    return false;
  }

  std::string reason;
};

// How nlohmann's reasons begin the input text they quote.
constexpr std::string_view kLastReadMarker = "; last read: '";

}  // namespace

// The parser's reason without its "[json.exception.parse_error.101] " tag, which means
// nothing to a user.
std::string jsonSyntaxError(const std::string& body) {
  ParseErrorCatcher catcher;
  Json::sax_parse(body, &catcher);
  std::string_view reason = catcher.reason;
  if (reason.starts_with('[')) {
    if (const size_t end = reason.find("] "); end != std::string_view::npos) {
      reason.remove_prefix(end + 2);
    }
  }
  return std::string(reason);
}

Result<nlohmann::json> parseJsonBody(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return fail(jsonSyntaxError(body));
  return parsed;
}

Result<nlohmann::json> parseSecretJsonBody(const std::string& body) {
  auto parsed = parseJsonBody(body);
  if (parsed) return parsed;
  // Everything from the quoted text on goes: what follows it ("; expected …") cannot be told
  // apart from a quote inside the text.
  std::string reason = parsed.error().message();
  if (const size_t quoted = reason.find(kLastReadMarker); quoted != std::string::npos) {
    reason.erase(quoted);
  }
  return fail(std::move(reason));
}

}  // namespace oci
