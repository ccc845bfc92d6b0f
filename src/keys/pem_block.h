// Finding the first PEM block (RFC 1421 / RFC 7468 text encapsulation) in a text, such as the
// content of a key file. The decoder is strict about what a block is, and lenient only about
// where it sits and about line breaks:
//
//   -----BEGIN <label>-----            at the start of the text or of a line
//   Name: value                        optional RFC 1421 headers; a line that begins with a
//    continued value                   blank or a tab continues the previous value; a blank
//                                      line ends the headers and must be there when they are
//   <Base64>                           any number of lines; blanks, tabs, CR and LF anywhere in
//                                      them are ignored
//   -----END <label>-----              the same label as the BEGIN line
//
// Lines end in LF or CR LF; the BEGIN and END lines may carry trailing blanks. The Base64 is
// the standard alphabet with "=" padding, required whenever the length calls for it and
// allowed only at the very end; the unused bits of the last character are not looked at.
//
// A candidate that breaks any of this (bad Base64, no END line, an END line with another
// label, a header section without its blank line, another boundary line in the body) is not a
// block: the search goes on after its BEGIN line. Text before the block and after it is never
// looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oci {

struct PemBlock {
  std::string label;  // "RSA PRIVATE KEY"
  // In the order of the text; names as written, values without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string bytes;  // the decoded Base64

  // The value of the first header whose name is exactly `name` (case matters), or nullptr.
  const std::string* header(std::string_view name) const;
};

std::optional<PemBlock> findFirstPemBlock(std::string_view text);

}  // namespace oci
