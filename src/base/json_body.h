// Reading the JSON bodies of the service's answers, with the parser's reasons worded for
// users (without nlohmann's "[json.exception…]" tags), and under bounds that keep what a parse
// builds small whatever an answer holds: a first pass that builds nothing counts the values a
// parse would build and refuses a body past the bounds before anything is built.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oci {

// The most values (objects, arrays, strings, numbers, true, false, null; each member's name goes
// with its value) one built tree holds. An answer the program reads has a few hundred; a tree
// at the bound takes a few MiB besides its strings, which the body bounds.
inline constexpr int64_t kMaxJsonValues = 50'000;
// The most elements of a body whose top-level array is read one element at a time
// (forEachJsonElement); each element is a tree of its own under kMaxJsonValues.
inline constexpr int64_t kMaxJsonElements = 10'000;

// The longest stretch the parser holds at once: a string (a member's name too) or a number as
// sent, or the text between the start of one and the start of the next (punctuation, blanks,
// true, false and null). nlohmann keeps it for its messages; an answer's longest real one is a
// few KiB.
inline constexpr int64_t kMaxJsonTextBytes = int64_t{1} << 20;

inline constexpr std::string_view kTooManyJsonValues = "the body holds more than %d JSON values";
inline constexpr std::string_view kTooLongJsonText =
    "the body holds a string, a number or a run of other JSON longer than %d bytes";

// What a first pass over a body found, building nothing.
struct JsonSurvey {
  enum class Bound { kNone, kText, kValues, kElements };

  std::string syntaxError;  // the parser's reason; empty when the body is JSON
  Bound broken = Bound::kNone;
  // With elements apart: the element (from 0) that broke kValues, or the count that broke
  // kElements.
  int64_t element = 0;
  nlohmann::json::value_t top = nlohmann::json::value_t::discarded;

  bool fine() const { return syntaxError.empty() && broken == Bound::kNone; }
};

// Surveys `body`, stopping at the first bound broken. A stretch past kMaxJsonTextBytes (an
// unterminated string that runs on that far too) is found before the parser reads anything, so
// it is refused before any syntax error. Without elements apart the whole body is
// one tree under kMaxJsonValues. With elements apart a top-level array is never built whole:
// each element is under kMaxJsonValues and there are at most kMaxJsonElements; a top-level
// value of another type counts nothing, as nothing of it is built.
JsonSurvey surveyJsonBody(const std::string& body, bool elementsApart);

// Why `body` is not JSON, as the parser says it; empty when it is JSON.
std::string jsonSyntaxError(const std::string& body);

// The parsed body, or the parser's reason, or kTooManyJsonValues.
Result<nlohmann::json> parseJsonBody(const std::string& body);

// The same for a body that carries a secret (a security token): the reason keeps the parser's
// position and complaint but never the text it last read, which nlohmann quotes as
// "; last read: '…'" and which may be the secret itself.
Result<nlohmann::json> parseSecretJsonBody(const std::string& body);

// Builds the elements of `body`'s top-level array one at a time, each handed to `each` in order
// and dropped after it; `each` returning false ends the walk. `body` must have surveyed fine
// with elements apart, with an array on top.
void forEachJsonElement(const std::string& body, const std::function<bool(nlohmann::json&)>& each);

}  // namespace oci
