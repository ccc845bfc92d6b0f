// The placeholders of the program's message formats, filled from a list of operands:
//
//   %v  the operand's natural text form: a text unchanged, an integer in decimal, an error as
//       its message, a list of texts as its items between brackets separated by single blanks
//   %s  the same as %v (used where the operand is a text)
//   %d  an integer in decimal
//   %q  a text quoted as quote() does
//   %%  a percent sign
//
// Exact texts live as named format constants beside the code that fills them. A placeholder
// without an operand is written "%!v(MISSING)"; extra operands are ignored.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace oci {

// One operand. It refers to the caller's value, so it must not outlive the call it is passed to.
class FormatArg {
 public:
  FormatArg(std::string_view text) : value_(text) {}
  FormatArg(const std::string& text) : value_(std::string_view(text)) {}
  FormatArg(const char* text) : value_(std::string_view(text)) {}
  FormatArg(int64_t number) : value_(number) {}
  FormatArg(int number) : value_(int64_t{number}) {}
  FormatArg(const Error& error) : value_(&error) {}
  FormatArg(const std::vector<std::string>& list) : value_(&list) {}

  // The natural text form (%v).
  void appendTo(std::string& out) const;
  // The %q form; operands that are not texts are quoted in their natural form.
  void appendQuotedTo(std::string& out) const;

 private:
  std::variant<std::string_view, int64_t, const Error*, const std::vector<std::string>*> value_;
};

std::string format(std::string_view pattern, std::initializer_list<FormatArg> args);

// println-style: every operand in its natural form, joined by single blanks, then a line break.
std::string formatLine(std::initializer_list<FormatArg> operands);

}  // namespace oci
