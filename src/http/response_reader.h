// Builds an HttpResponse from what libcurl hands over while an answer arrives: header lines
// (status lines included) and pieces of the body. It knows nothing of libcurl.
//
// Only the final answer's head is kept: every status line starts a new head, so the lines of a
// proxy's answer to CONNECT and of interim 1xx answers are dropped when the next one begins.
// Lines after the final head (HTTP/1.1 trailers) are ignored.
//
// Body limits (http.h): an error answer (400 to 599) keeps its first kMaxErrorBodyBytes and
// then asks to stop reading, which is not an error; a success answer asks to stop when its body
// would pass kMaxSuccessBodyBytes, and `finish` reports that as the body error.
#pragma once

#include <string>
#include <string_view>

#include "http/http.h"

namespace oci {

inline constexpr std::string_view kBodyTooLargeFormat = "answer body exceeds %d bytes";

class ResponseReader {
 public:
  // One line of the head, its line end included: "HTTP/1.1 200 OK\r\n", "Name: value\r\n",
  // the empty line that ends the head, or a continuation line beginning with a blank or tab.
  void addHeaderLine(std::string_view line);

  // Keeps what the body limit allows. False when reading should stop: the limit was reached.
  bool addBody(std::string_view bytes);

  // Whether the final answer's whole head arrived.
  bool headComplete() const { return headComplete_; }

  // Whether an error answer's body was cut at kMaxErrorBodyBytes.
  bool errorBodyCut() const { return stoppedAtLimit_ && isErrorStatus(); }

  // The answer as read; bodyError set when a success body passed kMaxSuccessBodyBytes.
  HttpResponse finish() &&;

 private:
  bool isErrorStatus() const;

  HttpResponse response_;
  std::string reason_;
  bool headComplete_ = false;
  bool stoppedAtLimit_ = false;
};

}  // namespace oci
