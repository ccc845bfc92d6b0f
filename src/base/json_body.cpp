#include "base/json_body.h"

#include <algorithm>
#include <string_view>

#include "base/format.h"

namespace oci {
namespace {

using Json = nlohmann::json;
using ValueType = Json::value_t;

// Follows the parser's events, counting what a parse would build, and takes the parser's reason
// for refusing a text. Nothing is kept: strings and names are dropped as they come.
class Surveyor final : public nlohmann::json_sax<Json> {
 public:
  // Without bounds, only the syntax is read.
  enum class Bounds { kNone, kWhole, kElementsApart };

  explicit Surveyor(Bounds bounds) : bounds_(bounds) {}

  bool null() override { return value(ValueType::null); }
  bool boolean(bool) override { return value(ValueType::boolean); }
  bool number_integer(number_integer_t) override { return value(ValueType::number_integer); }
  bool number_unsigned(number_unsigned_t) override { return value(ValueType::number_unsigned); }
  bool number_float(number_float_t, const string_t&) override {
    return value(ValueType::number_float);
  }
  bool string(string_t&) override { return value(ValueType::string); }
  bool binary(binary_t&) override { return value(ValueType::binary); }
  bool start_object(std::size_t) override { return open(ValueType::object); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(ValueType::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    survey.syntaxError = error.what();
    errorPosition = position;
    return false;
  }

  JsonSurvey survey;
  size_t errorPosition = 0;

 private:
  bool open(ValueType type) {
    const bool counted = value(type);
    ++depth_;
    return counted;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool value(ValueType type) {
    if (depth_ == 0) survey.top = type;
    if (bounds_ == Bounds::kNone) return true;
    if (bounds_ == Bounds::kWhole) return count();
    // A top-level value is built only when it is an array, and then one element at a time.
    if (survey.top != ValueType::array || depth_ == 0) return true;
    if (depth_ == 1) {
      if (++elements_ > kMaxJsonElements) {
        survey.broken = JsonSurvey::Bound::kElements;
        survey.element = elements_;
        return false;
      }
      values_ = 0;
    }
    if (!count()) survey.element = elements_ - 1;
    return survey.broken == JsonSurvey::Bound::kNone;
  }

  bool count() {
    if (++values_ <= kMaxJsonValues) return true;
    survey.broken = JsonSurvey::Bound::kValues;
    return false;
  }

  const Bounds bounds_;
  int depth_ = 0;
  int64_t values_ = 0;
  int64_t elements_ = 0;
};

// The parser holds the text it read since the last string or number began (nlohmann keeps it
// for its error messages), and a string or number whole: where the first such stretch of `text`
// longer than kMaxJsonTextBytes starts, strings found by their quotes alone (a string left open
// runs to the end); npos when there is none.
size_t firstLongStretch(std::string_view text) {
  const auto tooLong = [](size_t from, size_t to) {
    return static_cast<int64_t>(to - from) > kMaxJsonTextBytes;
  };
  size_t start = 0;
  bool inNumber = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool startsToken = c == '"' || (!inNumber && (c == '-' || (c >= '0' && c <= '9')));
    inNumber = c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9');
    if (startsToken) {
      if (tooLong(start, i)) return start;
      start = i;
    }
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"';) i += text[i] == '\\' ? 2 : 1;
      inNumber = false;
    }
  }
  return tooLong(start, text.size()) ? start : std::string_view::npos;
}

// How nlohmann's reasons begin the input text they quote.
constexpr std::string_view kLastReadMarker = "; last read: '";

// The parser's reason without its "[json.exception.parse_error.101] " tag, which means nothing
// to a user.
std::string untagged(std::string_view reason) {
  if (reason.starts_with('[')) {
    if (const size_t end = reason.find("] "); end != std::string_view::npos) {
      reason.remove_prefix(end + 2);
    }
  }
  return std::string(reason);
}

}  // namespace

JsonSurvey surveyJsonBody(const std::string& body, bool elementsApart) {
  if (const size_t stretch = firstLongStretch(body); stretch != std::string::npos) {
    // The parser reads no further than kMaxJsonTextBytes into the stretch; a syntax error it
    // finds before that is the whole body's, and stays its reason.
    const size_t cut = stretch + static_cast<size_t>(kMaxJsonTextBytes);
    Surveyor syntax(Surveyor::Bounds::kNone);
    Json::sax_parse(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut), &syntax);
    if (!syntax.survey.syntaxError.empty() && syntax.errorPosition + 1 < cut) {
      return {.syntaxError = untagged(syntax.survey.syntaxError)};
    }
    return {.syntaxError = {}, .broken = JsonSurvey::Bound::kText};
  }
  Surveyor surveyor(elementsApart ? Surveyor::Bounds::kElementsApart : Surveyor::Bounds::kWhole);
  Json::sax_parse(body, &surveyor);
  surveyor.survey.syntaxError = untagged(surveyor.survey.syntaxError);
  return std::move(surveyor.survey);
}

std::string jsonSyntaxError(const std::string& body) {
  Surveyor surveyor(Surveyor::Bounds::kNone);
  Json::sax_parse(body, &surveyor);
  return untagged(surveyor.survey.syntaxError);
}

Result<nlohmann::json> parseJsonBody(const std::string& body) {
  const JsonSurvey survey = surveyJsonBody(body, /*elementsApart=*/false);
  if (!survey.syntaxError.empty()) return fail(survey.syntaxError);
  if (survey.broken == JsonSurvey::Bound::kText) {
    return fail(format(kTooLongJsonText, {kMaxJsonTextBytes}));
  }
  if (!survey.fine()) return fail(format(kTooManyJsonValues, {kMaxJsonValues}));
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

void forEachJsonElement(const std::string& body, const std::function<bool(nlohmann::json&)>& each) {
  bool walking = true;
  // The parser asks, as each element of the top-level array ends (depth 1), whether to keep it;
  // it never is, so the array stays empty and only the element being read is ever built.
  const Json::parser_callback_t elementDone = [&](int depth, Json::parse_event_t event,
                                                  Json& parsed) {
    const bool ends = event == Json::parse_event_t::value ||
                      event == Json::parse_event_t::object_end ||
                      event == Json::parse_event_t::array_end;
    if (depth != 1 || !ends) return true;
    if (walking) walking = each(parsed);
    return false;
  };
  const Json emptied = Json::parse(body, elementDone, /*allow_exceptions=*/false);
  (void)emptied;
}

}  // namespace oci
