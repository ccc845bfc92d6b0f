// The status text of an answer: the three-digit code, a blank and the reason phrase.
#pragma once

#include <string>
#include <string_view>

namespace oci {

// The standard reason phrase of `code` (RFC 9110 and IANA's status code list), "" for a code
// without one.
std::string_view standardReasonPhrase(int code);

// "<code> <reason>", with the standard phrase when the server sent none (HTTP/2 never does).
// A code without a standard phrase and without a sent one gives "<code> ", as the blank
// belongs to the form.
std::string statusText(int code, std::string_view reason);

}  // namespace oci
