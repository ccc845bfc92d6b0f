/*
 * Turns JSON answers into the caller's variables and follows listings over their pages. readAnswer
 * and walkPages make the calls and hand each body to a decoder; decodeObject and decodePage parse
 * a body and pass the caller a Members for each object. Members holds on to its first type error,
 * after which find() yields nothing, so a caller can read many members in a row and check status()
 * once. A member that is absent or null leaves its target unchanged.
 */
#include "cloud/answer_decoder.h"

#include "base/format.h"
#include "base/json_body.h"

namespace oci {

using nlohmann::json;

void Members::text(std::string_view name, std::string& into) {
  if (const json* member = find(name, &json::is_string, "a string")) {
    into = member->get<std::string>();
    keptBytes_ += into.size();
  }
}

void Members::flag(std::string_view name, bool& into) {
  if (const json* member = find(name, &json::is_boolean, "true or false")) {
    into = member->get<bool>();
  }
}

void Members::integer(std::string_view name, int64_t& into) {
  if (const json* member = find(name, &json::is_number_integer, "an integer")) {
    into = member->get<int64_t>();
  }
}

void Members::number(std::string_view name, std::optional<double>& into) {
  if (const json* member = find(name, &json::is_number, "a number")) {
    into = member->get<double>();
  }
}

// Appends to `into`. A wrong element ends the read with the strings before it already added, so
// the list is complete only when status() is good.
void Members::texts(std::string_view name, std::vector<std::string>& into) {
  constexpr std::string_view kKind = "a list of strings";
  const json* member = find(name, &json::is_array, kKind);
  if (member == nullptr) return;
  for (const json& element : *member) {
    if (!element.is_string()) return wrongType(name, kKind);
    into.push_back(element.get<std::string>());
    keptBytes_ += into.back().size();
  }
}

// One bound is enough to set `into`; with neither present it stays as it was. The inner Members
// gets the same place, so that an error about a bound names where the outer object stands.
void Members::range(std::string_view name, std::string_view low, std::string_view high,
                    std::optional<ValueRange>& into) {
  const json* member = find(name, &json::is_object, "an object");
  if (member == nullptr) return;
  Members inner(*member, place_);
  ValueRange range;
  bool seen = false;
  for (auto [key, field] : {std::pair{low, &range.min}, std::pair{high, &range.max}}) {
    if (const json* bound = inner.find(key, &json::is_number, "a number")) {
      *field = bound->get<double>();
      seen = true;
    }
  }
  // The inner reader has an error of its own, which would be lost with it if it were not copied
  // here.
  if (inner.error_) error_ = inner.error_;
  if (seen) into = range;
}

// The lenient read: a missing member, a wrong type or half a pair leaves `into` alone and records
// no error. It looks into the object directly, so it also works after an earlier error.
void Members::numberPairIfWhole(std::string_view name, std::string_view first,
                                std::string_view second,
                                std::optional<std::pair<double, double>>& into) const {
  const auto member = object_.find(name);
  if (member == object_.end() || !member->is_object()) return;
  const auto a = member->find(first);
  const auto b = member->find(second);
  if (a == member->end() || b == member->end() || !a->is_number() || !b->is_number()) return;
  into.emplace(a->get<double>(), b->get<double>());
}

// Each element gets its own Members, whose kept bytes and first error are carried over to this
// one. Elements are numbered from 0 in messages, and the place is nested: the first element of "a"
// at an empty place reads " of element 0 of a".
void Members::objects(std::string_view name, const std::function<void(Members&)>& each) {
  constexpr std::string_view kKind = "a list of objects";
  const json* member = find(name, &json::is_array, kKind);
  if (member == nullptr) return;
  int64_t index = 0;
  for (const json& element : *member) {
    if (!element.is_object()) return wrongType(name, kKind);
    Members inner(element, format(" of element %d of %s%s", {index++, name, place_}));
    each(inner);
    keptBytes_ += inner.keptBytes_;
    if (inner.error_) {
      error_ = inner.error_;
      return;
    }
  }
}

Status Members::status() const {
  if (error_) return fail(*error_);
  return {};
}

// The common gate of the typed reads. The pointer it returns points into the JSON object, so it
// must not be used after that object is gone.
const json* Members::find(std::string_view name, bool (json::*is)() const noexcept,
                          std::string_view kind) {
  if (error_) return nullptr;
  const auto member = object_.find(name);
  if (member == object_.end() || member->is_null()) return nullptr;
  if (!((*member).*is)()) {
    wrongType(name, kind);
    return nullptr;
  }
  return &*member;
}

void Members::wrongType(std::string_view name, std::string_view kind) {
  error_ = Error(format(kMemberOfWrongType, {name, place_, kind}));
}

// The parsed value lives only for this call, so `fill` must copy what it needs and not keep the
// Members.
Status decodeObject(const std::string& body, const std::function<void(Members&)>& fill) {
  auto parsed = parseJsonBody(body);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_object()) return fail(std::string(kNotAnObject));
  Members members(*parsed, "");
  fill(members);
  return members.status();
}

// The survey settles syntax, limits and the top-level type before the first element reaches
// `each`. A null body counts as a page without elements.
Status decodePage(const std::string& body, int64_t page, const ListingTexts& texts,
                  const std::function<Status(Members&)>& each) {
  const JsonSurvey survey = surveyJsonBody(body, /*elementsApart=*/true);
  if (!survey.syntaxError.empty()) return fail(survey.syntaxError);
  if (survey.broken == JsonSurvey::Bound::kText) {
    return fail(format(kPageTextTooLong, {page, kMaxJsonTextBytes}));
  }
  if (survey.broken == JsonSurvey::Bound::kElements) {
    return fail(format(kPageTooLong, {page, kMaxJsonElements}));
  }
  if (survey.broken == JsonSurvey::Bound::kValues) {
    return fail(format(kElementTooBig, {survey.element, page, kMaxJsonValues}));
  }
  if (survey.top == json::value_t::null) return {};
  if (survey.top != json::value_t::array) return fail(format(texts.notAnArray, {page}));
  int64_t element = 0;
  Status status;
  // Returning false ends the walk at the first failure, with its status kept for the return. An
  // empty array leaves the status at its default, success.
  forEachJsonElement(body, [&](json& object) {
    if (!object.is_object()) {
      status = fail(format(texts.notAnObject, {element, page}));
      return false;
    }
    Members members(object, format(texts.memberPlace, {element, page}));
    status = each(members);
    ++element;
    return status.has_value();
  });
  return status;
}

// The record is counted before the limits are tested: exactly kMaxListedRecords records pass and
// the next one fails. The totals run on over all calls, so one budget covers a listing only if it
// is kept from page to page.
Status ListingBudget::keep(const Members& record) {
  ++records_;
  textBytes_ += record.keptBytes();
  if (records_ > kMaxListedRecords) return fail(format(kTooManyRecords, {kMaxListedRecords}));
  if (textBytes_ > kMaxListedTextBytes) {
    return fail(format(kTooMuchText, {static_cast<int64_t>(kMaxListedTextBytes)}));
  }
  return {};
}

CallResult<void> readAnswer(ServiceClient& client, CallDetails request,
                            const RetrySchedule& schedule,
                            const std::function<Status(const std::string& body)>& decode) {
  const CallOutcome outcome = client.call(std::move(request), schedule);
  if (auto failure = failureOf(outcome)) return std::unexpected(std::move(*failure));
  // The response is read only after failureOf has found no failure. A decoding error is joined to
  // the outcome, so callers get one kind of error for both.
  if (auto decoded = decode(outcome.response()->body); !decoded) {
    return std::unexpected(callError(outcome, std::move(decoded.error())));
  }
  return {};
}

namespace {

// Replaces an existing page parameter, since the same request is used again for each page and
// would otherwise collect one per round.
void setPage(std::vector<QueryParameter>& query, std::string page) {
  for (QueryParameter& parameter : query) {
    if (parameter.name == "page") {
      parameter.value = std::move(page);
      return;
    }
  }
  query.push_back({"page", std::move(page)});
}

}  // namespace

CallResult<void> walkPages(
    ServiceClient& client, CallDetails request, const RetrySchedule& schedule,
    const ListingTexts& texts,
    const std::function<Status(const std::string& body, int64_t page)>& eachPage) {
  for (int64_t page = 1;; ++page) {
    const CallOutcome outcome = client.call(request, schedule);
    if (auto failure = failureOf(outcome)) return std::unexpected(std::move(*failure));
    if (auto decoded = eachPage(outcome.response()->body, page); !decoded) {
      return std::unexpected(callError(outcome, std::move(decoded.error())));
    }
    std::string next(findHeader(outcome.response()->headers, kNextPageHeader).value_or(""));
    if (next.empty()) return {};
    // Tested only once a further page is announced, so a listing of exactly kMaxPages pages
    // succeeds. By then eachPage has already seen the pages before the error.
    if (page == kMaxPages) {
      return std::unexpected(
          callError(outcome, Error(format(texts.tooManyPages, {int64_t{kMaxPages}}))));
    }
    setPage(request.query, std::move(next));
  }
}

}  // namespace oci
