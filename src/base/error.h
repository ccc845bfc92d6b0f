// Failures are values. Every operation that can fail returns Result<T> (or Status when there is
// no value): either the value, or an Error carrying the text a user will read.
//
// An Error may keep the error it was made from (its cause), as the wrapping "%w" of the
// program's messages does: "failed to list instances: " + cause's text, cause kept for callers
// that need to look behind the prefix.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace oci {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The text `prefix` followed by `cause`'s text; `cause` is kept.
  static Error wrap(std::string prefix, Error cause);

  const std::string& message() const { return message_; }

  // The error this one was made from, or nullptr.
  const Error* cause() const { return cause_.get(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Shorthand for `return fail("text");` in a function returning Result or Status.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

}  // namespace oci
