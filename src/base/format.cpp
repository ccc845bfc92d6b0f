/*
 * Expands message patterns in one pass from left to right, taking operands in order; each operand
 * appends itself to the output string. The verb only chooses between quoted and natural form, so
 * the type an operand holds, not its placeholder, decides how it is written.
 */
#include "base/format.h"

#include <charconv>

#include "base/quote.h"

namespace oci {

void FormatArg::appendTo(std::string& out) const {
  if (const auto* text = std::get_if<std::string_view>(&value_)) {
    out += *text;
  } else if (const auto* number = std::get_if<int64_t>(&value_)) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room for every
    // int64_t.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
    out.append(buffer, end);
  } else if (const auto* error = std::get_if<const Error*>(&value_)) {
    out += (*error)->message();
  } else {
    const auto& list = *std::get<const std::vector<std::string>*>(value_);
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += list[i];
    }
    out += ']';
  }
}

void FormatArg::appendQuotedTo(std::string& out) const {
  if (const auto* text = std::get_if<std::string_view>(&value_)) {
    out += quote(*text);
    return;
  }
  std::string natural;
  appendTo(natural);
  out += quote(natural);
}

std::string format(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A % that ends the pattern has no verb after it and is copied as it stands.
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char verb = pattern[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    // "%%" was dealt with above, so it uses up no operand and is never reported as missing.
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    if (verb == 'q') {
      next->appendQuotedTo(out);
    } else {
      next->appendTo(out);
    }
    ++next;
  }
  return out;
}

std::string formatLine(std::initializer_list<FormatArg> operands) {
  std::string out;
  bool first = true;
  for (const auto& operand : operands) {
    if (!first) out += ' ';
    first = false;
    operand.appendTo(out);
  }
  out += '\n';
  return out;
}

}  // namespace oci
