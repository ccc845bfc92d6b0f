/*
 * Joins the prefix and the cause's text before the cause is moved away.
 */
#include "base/error.h"

namespace oci {

Error Error::wrap(std::string prefix, Error cause) {
  Error wrapped(std::move(prefix) + cause.message());
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

}  // namespace oci
