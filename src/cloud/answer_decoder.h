// Reading the cloud's answers, for every operation that reads one: the members of a JSON object
// by name (Members), an answer that is one object, an answer that is one page of a listing (a
// JSON array of objects), and a paged listing, whose pages are walked here alone, under one
// bound (kMaxPages).
//
// An operation says what it reads by a fill function, which hands each member it wants to
// Members by name; it never sees the parsed JSON. A member the answer leaves out (or sends as
// null) leaves its field as it is; one of another JSON type is a decoding error naming it. The
// words of the decoding errors are the operation's own (ListingTexts); the parser's reasons are
// json_body.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json_body.h"
#include "cloud/call_result.h"
#include "cloud/retry_schedule.h"
#include "cloud/service_client.h"
#include "oci/signed_call.h"

namespace oci {

inline constexpr std::string_view kNextPageHeader = "opc-next-page";
// The most pages a listing reads. A listing whose page kMaxPages still announces another fails:
// a service that never stops paging must not keep the caller forever (nor, for the census, lead
// to a launch).
inline constexpr int kMaxPages = 100;

inline constexpr std::string_view kNotAnObject = "the answer is not a JSON object";
// The member's name, where it is (ListingTexts::memberPlace, or nothing), what it should be.
inline constexpr std::string_view kMemberOfWrongType = "member %q%s is not %s";

// One bound of a range, as ListShapes and ListImageShapeCompatibilityEntries send them.
struct ValueRange {
  double min = 0, max = 0;
};

// Reads members of one JSON object by name. The first member of the wrong type is kept as the
// error; later reads then do nothing.
class Members {
 public:
  // `place` is put after the member's name in its error (" of element 0 of page 1").
  Members(const nlohmann::json& object, std::string place)
      : object_(object), place_(std::move(place)) {}

  void text(std::string_view name, std::string& into);
  void flag(std::string_view name, bool& into);
  void integer(std::string_view name, int64_t& into);
  void number(std::string_view name, std::optional<double>& into);
  // An array of strings; an element of another type makes the whole member of the wrong type.
  void texts(std::string_view name, std::vector<std::string>& into);
  // An object with the two numbers `low` and `high`; set when either is there.
  void range(std::string_view name, std::string_view low, std::string_view high,
             std::optional<ValueRange>& into);
  // An array of objects, each read by `each` in order, its place naming the element ("element 0
  // of shapeAvailabilities"); an element that is no object makes the whole member of the wrong
  // type. REQUIRES: `each` keeps no reference to the Members it is handed.
  void objects(std::string_view name, const std::function<void(Members&)>& each);

  // An object with the two numbers `first` and `second`, for a member a caller can do without:
  // set only when both are there as numbers; anything else (absent, null, another type, a number
  // missing or of another type) leaves `into` as it is and is no error.
  void numberPairIfWhole(std::string_view name, std::string_view first, std::string_view second,
                         std::optional<std::pair<double, double>>& into) const;

  Status status() const;
  // The bytes of text the reads above handed out.
  size_t keptBytes() const { return keptBytes_; }

 private:
  const nlohmann::json* find(std::string_view name, bool (nlohmann::json::*is)() const noexcept,
                             std::string_view kind);
  void wrongType(std::string_view name, std::string_view kind);

  const nlohmann::json& object_;
  std::string place_;
  std::optional<Error> error_;
  size_t keptBytes_ = 0;
};

template <class T>
using Fill = std::function<void(Members&, T&)>;

// How a listing's decoding errors say where the mistake is: formats filled with the page's
// number (from 1) or with the element's index (from 0) and the page's number, in that order; a
// format may leave either out.
struct ListingTexts {
  std::string_view notAnArray{};   // the page: "page %d of the answer is not a JSON array"
  std::string_view notAnObject{};  // element, page: "element %d of page %d is not a JSON object"
  std::string_view memberPlace{};  // element, page: " of element %d of page %d", or ""
  // kMaxPages: "the service was still paging after %d pages of instances"; unused by a listing
  // the service does not page.
  std::string_view tooManyPages{};
};

inline constexpr std::string_view kPageNotAnArray = "page %d of the answer is not a JSON array";
inline constexpr std::string_view kElementOfPageNotAnObject =
    "element %d of page %d is not a JSON object";

// An answer past the bounds of json_body.h is a decoding error: a page with more elements than
// kMaxJsonElements, an element of a page or an object answer with more values than
// kMaxJsonValues, a page with a stretch longer than kMaxJsonTextBytes. Page, bound; element, page,
// bound; page, bound.
inline constexpr std::string_view kPageTooLong = "page %d of the answer has more than %d elements";
inline constexpr std::string_view kElementTooBig =
    "element %d of page %d holds more than %d JSON values";
inline constexpr std::string_view kPageTextTooLong =
    "page %d of the answer holds a string, a number or a run of other JSON longer than %d bytes";

// What a listing keeps of all its pages is bounded too: a real listing keeps a few hundred
// records of a few short texts each.
inline constexpr int64_t kMaxListedRecords = 10'000;
inline constexpr size_t kMaxListedTextBytes = size_t{4} << 20;
inline constexpr std::string_view kTooManyRecords = "the answer lists more than %d records";
inline constexpr std::string_view kTooMuchText =
    "the records of the answer hold more than %d bytes of text";

// Counts the records a listing keeps and the text they hold, against the bounds above.
class ListingBudget {
 public:
  // Counts `record`, whose members were just read; fails once a bound is passed.
  Status keep(const Members& record);

 private:
  int64_t records_ = 0;
  size_t textBytes_ = 0;
};

// The members of an answer that is one JSON object, read by `fill`.
Status decodeObject(const std::string& body, const std::function<void(Members&)>& fill);

// Each element of one page of a listing, a JSON array of objects (null is an empty page), read
// by `each` in order, each element built alone after a survey found the page within bounds.
Status decodePage(const std::string& body, int64_t page, const ListingTexts& texts,
                  const std::function<Status(Members&)>& each);

// One call under `schedule`; its answer's body goes to `decode`. Fails with the call's error or
// the decoder's, either with what the service answered.
CallResult<void> readAnswer(ServiceClient& client, CallDetails request,
                            const RetrySchedule& schedule,
                            const std::function<Status(const std::string& body)>& decode);

// Every page of a listing: `request` under `schedule`, then, while an answer names a next page
// in a non-empty "opc-next-page" header, the same request with its query parameter "page" set
// to that value (added when the request has none), each page its own call. Each answer's body
// goes to `eachPage` with the page's number. Fails at the first call that fails or page that
// does not decode, keeping what the service answered it, or with texts.tooManyPages when page
// kMaxPages announces another.
CallResult<void> walkPages(
    ServiceClient& client, CallDetails request, const RetrySchedule& schedule,
    const ListingTexts& texts,
    const std::function<Status(const std::string& body, int64_t page)>& eachPage);

// The record of an answer that is one JSON object.
template <class T>
CallResult<T> readObject(ServiceClient& client, CallDetails request, const RetrySchedule& schedule,
                         const Fill<T>& fill) {
  T record{};
  auto read = readAnswer(client, std::move(request), schedule, [&](const std::string& body) {
    return decodeObject(body, [&](Members& members) { fill(members, record); });
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return record;
}

// Which records a listing keeps; empty: every one.
template <class T>
using Keep = std::function<bool(const T&)>;

// Appends the records of one page that `keep` keeps to `records`, within `budget`.
template <class T>
Status decodeRecords(const std::string& body, int64_t page, const ListingTexts& texts,
                     const Fill<T>& fill, std::vector<T>& records, ListingBudget& budget,
                     const Keep<T>& keep = {}) {
  return decodePage(body, page, texts, [&](Members& members) -> Status {
    T record{};
    fill(members, record);
    if (auto status = members.status(); !status) return status;
    if (keep && !keep(record)) return {};
    if (auto status = budget.keep(members); !status) return status;
    records.push_back(std::move(record));
    return {};
  });
}

// The records of a listing that the service answers in one page; no further page is asked for.
template <class T>
CallResult<std::vector<T>> readListing(ServiceClient& client, CallDetails request,
                                       const RetrySchedule& schedule, const ListingTexts& texts,
                                       const Fill<T>& fill) {
  std::vector<T> records;
  ListingBudget budget;
  auto read = readAnswer(client, std::move(request), schedule, [&](const std::string& body) {
    return decodeRecords(body, 1, texts, fill, records, budget);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return records;
}

// The records of every page of a listing that `keep` keeps, in the service's order; each page
// is dropped once read.
template <class T>
CallResult<std::vector<T>> listPages(ServiceClient& client, CallDetails request,
                                     const RetrySchedule& schedule, const ListingTexts& texts,
                                     const Fill<T>& fill, const Keep<T>& keep = {}) {
  std::vector<T> records;
  ListingBudget budget;
  auto walked = walkPages(client, std::move(request), schedule, texts,
                          [&](const std::string& body, int64_t page) {
                            return decodeRecords(body, page, texts, fill, records, budget, keep);
                          });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return records;
}

}  // namespace oci
