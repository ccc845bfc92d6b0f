#include "settings/env_file.h"

#include <algorithm>
#include <map>

#include "base/file.h"
#include "base/format.h"
#include "base/quote.h"
#include "base/utf8.h"

namespace oci {
namespace {

constexpr size_t npos = std::string_view::npos;

constexpr std::string_view kNoEqualsLineFormat =
    "unexpected character in variable name on line %d, which has no \"=\"";
constexpr std::string_view kNulInValueFormat = "unexpected character %q in value of %q on line %d";

// --- Characters -------------------------------------------------------------------------------

// Unicode White_Space.
bool isWhiteSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Bytes of the (valid UTF-8) white-space character at the start of `text`; 0 if there is none.
size_t whiteSpaceWidth(std::string_view text) {
  if (text.empty()) return 0;
  const utf8::Rune r = utf8::decode(text);
  return r.valid && isWhiteSpace(r.value) ? r.width : 0;
}

// Bytes of the (valid UTF-8) blank at the start of `text`; 0 if there is none.
size_t blankWidth(std::string_view text) {
  if (text.empty()) return 0;
  switch (text[0]) {
    case '\t':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
      return 1;
    default:
      return text.starts_with("\xc2\x85") || text.starts_with("\xc2\xa0") ? 2 : 0;
  }
}

// Bytes of the (valid UTF-8) blank at the end of `text`; 0 if there is none.
size_t trailingBlankWidth(std::string_view text) {
  if (text.ends_with("\xc2\x85") || text.ends_with("\xc2\xa0")) return 2;
  return !text.empty() && blankWidth(text.substr(text.size() - 1)) == 1 ? 1 : 0;
}

std::string_view trimBlanks(std::string_view text) {
  while (size_t w = blankWidth(text)) text.remove_prefix(w);
  while (size_t w = trailingBlankWidth(text)) text.remove_suffix(w);
  return text;
}

// `text` without trailing white space. Decodes backwards as UTF-8 does: the last character
// starts at the last byte that is not a continuation byte, at most four bytes from the end.
std::string_view trimTrailingWhiteSpace(std::string_view text) {
  for (;;) {
    size_t start = text.size();
    while (start > 0 && text.size() - start < 4) {
      --start;
      if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    }
    if (start == text.size()) return text;
    const std::string_view last = text.substr(start);
    if (whiteSpaceWidth(last) != last.size()) return text;
    text.remove_suffix(last.size());
  }
}

// A key byte read as its Latin-1 character: a blank?
bool isLatin1Blank(unsigned char b) {
  return b == '\t' || b == '\v' || b == '\f' || b == '\r' || b == ' ' || b == 0x85 || b == 0xA0;
}

// A key byte read as its Latin-1 character: a letter or number, "_" or "."?
bool isKeyByte(unsigned char b) {
  if (b < 0x80) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
           b == '.';
  }
  switch (b) {
    case 0xAA:  // ª
    case 0xB2:  // ²
    case 0xB3:  // ³
    case 0xB5:  // µ
    case 0xB9:  // ¹
    case 0xBA:  // º
    case 0xBC:  // ¼
    case 0xBD:  // ½
    case 0xBE:  // ¾
      return true;
    default:
      return b >= 0xC0 && b != 0xD7 && b != 0xF7;  // À to ÿ except × and ÷
  }
}

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string latin1Character(unsigned char b) {
  std::string out;
  utf8::append(out, b);
  return out;
}

// --- Escapes ----------------------------------------------------------------------------------

// First the pairs "\n" and "\r" become LF and CR (a backslash before LF forms no pair); then a
// backslash before any character but "$" is dropped. Byte by byte gives the same as
// character by character: no byte of a multi-byte character is a backslash, "$" or LF.
std::string applyEscapes(std::string_view text) {
  std::string paired;
  paired.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
      const char c = text[i + 1];
      if (c == 'n') {
        paired += '\n';
      } else if (c == 'r') {
        paired += '\r';
      } else {
        paired += '\\';
        paired += c;
      }
      i += 2;
    } else {
      paired += text[i++];
    }
  }
  std::string out;
  out.reserve(paired.size());
  for (size_t i = 0; i < paired.size();) {
    if (paired[i] == '\\' && i + 1 < paired.size() && paired[i + 1] != '$') {
      out += paired[i + 1];
      i += 2;
    } else {
      out += paired[i++];
    }
  }
  return out;
}

// --- The parser -------------------------------------------------------------------------------

// One pass over the data (CR LF already folded), one method per part of a statement.
class Parser {
 public:
  explicit Parser(std::string data) : data_(std::move(data)) {}

  Result<EnvironmentAssignments> parse() {
    while (skipToStatement()) {
      auto key = readKey();
      if (!key) return fail(key.error());
      const size_t valueStart = pos_;
      auto value = readValue();
      if (!value) return fail(value.error());
      // The environment cannot hold a NUL, and a value cut there would be another setting.
      if (value->find('\0') != npos) {
        return fail(format(kNulInValueFormat, {std::string_view("\0", 1), *key,
                                               lineOf(data_.find('\0', valueStart))}));
      }
      store(std::move(*key), std::move(*value));
    }
    return std::move(assignments_);
  }

 private:
  std::string_view rest() const { return std::string_view(data_).substr(pos_); }

  // Skips white space and comment lines up to the next statement. False when nothing is left.
  bool skipToStatement() {
    for (;;) {
      while (size_t w = whiteSpaceWidth(rest())) pos_ += w;
      if (pos_ == data_.size()) return false;
      if (data_[pos_] != '#') return true;
      pos_ = data_.find('\n', pos_);
      if (pos_ == npos) {
        pos_ = data_.size();
        return false;
      }
    }
  }

  void skipBlanks() {
    while (size_t w = blankWidth(rest())) pos_ += w;
  }

  // The key of a statement: after blanks and an optional "export" with blanks, the text up to
  // "=" or ":" without its trailing white space. Leaves pos_ after the separator, or, when the data
  // ends first, at the key's start (the scanned text is then read as the value of the empty key).
  Result<std::string> readKey() {
    skipBlanks();
    if (rest().starts_with("export") && blankWidth(rest().substr(6)) > 0) {
      pos_ += 6;
      skipBlanks();
    }
    if (pos_ == data_.size()) return fail("zero length string");

    const size_t start = pos_;
    size_t firstBlank = npos;
    for (size_t i = start; i < data_.size() && i < cleanToEnd_;) {
      const auto b = static_cast<unsigned char>(data_[i]);
      if (b == '=' || b == ':') {
        pos_ = i + 1;
        return std::string(
            trimTrailingWhiteSpace(std::string_view(data_).substr(start, i - start)));
      }
      size_t blank = blankWidth(std::string_view(data_).substr(i));
      if (blank == 0 && isLatin1Blank(b)) blank = 1;
      if (blank > 0) {
        if (firstBlank == npos) firstBlank = i;
        i += blank;
      } else if (isKeyByte(b)) {
        ++i;
      } else {
        if (!lineHoldsEquals(i)) return fail(format(kNoEqualsLineFormat, {lineOf(i)}));
        const size_t nearEnd = firstBlank == npos ? i + 1 : firstBlank;
        return fail("unexpected character " + quote(latin1Character(b)) +
                    " in variable name near " + quote(data_.substr(start, nearEnd - start)));
      }
    }
    // Everything from `start` on is blanks and key bytes: a later scan that reaches `start`
    // cannot meet a separator or an error either, which keeps many such lines linear.
    cleanToEnd_ = std::min(cleanToEnd_, start);
    return std::string();
  }

  // The value after the separator and its blanks: quoted when a quote opens it, else the rest
  // of the line.
  Result<std::string> readValue() {
    skipBlanks();
    if (pos_ < data_.size() && (data_[pos_] == '"' || data_[pos_] == '\'')) return readQuoted();
    return readUnquoted();
  }

  Result<std::string> readQuoted() {
    const char quoteChar = data_[pos_];
    for (size_t i = pos_ + 1; i < data_.size(); ++i) {
      if (data_[i] != quoteChar || data_[i - 1] == '\\') continue;
      const std::string_view body = std::string_view(data_).substr(pos_ + 1, i - pos_ - 1);
      pos_ = i + 1;
      if (quoteChar == '\'') return std::string(body);
      return expand(applyEscapes(body));
    }
    return fail("unterminated quoted value");
  }

  Result<std::string> readUnquoted() {
    size_t end = data_.find_first_of("\n\r", pos_);
    if (end == npos) end = data_.size();
    const std::string line = utf8::replaceInvalid(std::string_view(data_).substr(pos_, end - pos_));
    pos_ = end;
    std::string_view value = line;
    for (size_t i = value.size(); i-- > 1;) {
      if (value[i] == '#' && trailingBlankWidth(value.substr(0, i)) > 0) {
        value = value.substr(0, i);
        break;
      }
    }
    return expand(trimBlanks(value));
  }

  // Variable expansion from earlier assignments.
  Result<std::string> expand(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
        out += '$';
        i += 2;
        continue;
      }
      if (text[i] != '$') {
        out += text[i++];
        continue;
      }
      size_t j = i + 1;
      if (j < text.size() && text[j] == '{') ++j;
      const size_t nameStart = j;
      while (j < text.size() && isNameByte(text[j])) ++j;
      if (j == nameStart) {
        out += text[i++];
        continue;
      }
      const std::string_view value = lookup(text.substr(nameStart, j - nameStart));
      if (value.size() > kMaxExpandedBytes - expandedBytes_) {
        static_assert(kMaxExpandedBytes == size_t{64} << 20, "the message names the limit");
        return fail("expanded variables exceed 64 MiB");
      }
      expandedBytes_ += value.size();
      out += value;
      if (j < text.size() && text[j] == '}') ++j;
      i = j;
    }
    return out;
  }

  // The 1-based number of the line that holds the byte at `at`; an LF ends its line.
  int64_t lineOf(size_t at) const {
    return 1 + std::count(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  }

  // Whether the line that holds the byte at `at` holds an "=".
  bool lineHoldsEquals(size_t at) const {
    const size_t start = at == 0 ? 0 : data_.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    const size_t end = data_[at] == '\n' ? at : std::min(data_.find('\n', at), data_.size());
    return data_.find('=', start) < end;
  }

  std::string_view lookup(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? std::string_view() : assignments_[it->second].second;
  }

  void store(std::string key, std::string value) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
      assignments_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(key, assignments_.size());
    assignments_.emplace_back(std::move(key), std::move(value));
  }

  const std::string data_;
  size_t pos_ = 0;
  size_t cleanToEnd_ = npos;  // see readKey
  size_t expandedBytes_ = 0;
  EnvironmentAssignments assignments_;
  std::map<std::string, size_t, std::less<>> index_;
};

// Every CR LF pair as LF, in one pass from the left.
std::string foldLineEnds(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    out += data[i];
  }
  return out;
}

}  // namespace

Result<EnvironmentAssignments> parseEnvironmentFile(std::string_view data) {
  return Parser(foldLineEnds(data)).parse();
}

Status loadEnvironmentFile(const std::string& path, Environment& environment) {
  const auto data = readWholeFile(path, kSettingsFileLimit);
  if (!data) return fail(data.error());
  const auto assignments = parseEnvironmentFile(*data);
  if (!assignments) return fail(assignments.error());
  environment.addMissing(*assignments);
  return {};
}

}  // namespace oci
