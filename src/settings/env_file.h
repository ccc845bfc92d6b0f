// The `.env` file: its syntax and its application to the process environment.
//
// A file is a sequence of statements `[export ]KEY=value` (or `KEY: value`), with comments,
// single- and double-quoted values that may span lines, escapes in double-quoted values and
// `$NAME` / `${NAME}` expansion from earlier assignments of the same file. Every CR LF pair is
// read as LF first.
//
// Characters. "Blanks" are tab, VT, FF, CR, space, U+0085 and U+00A0 (the last two as their
// UTF-8 encodings C2 85 and C2 A0); LF is not a blank. "White space", skipped between statements
// and trimmed from the end of a key, is every Unicode White_Space character decoded from UTF-8,
// LF included. A byte that is not valid UTF-8 is never white space and never a blank, with the
// one exception below.
//
// Keys are judged one byte at a time, a byte above 127 as the Latin-1 character of that code:
// - part of the key: an ASCII letter or digit, "_", ".", and a Latin-1 letter or number (Unicode
//   categories L and N: ª µ º, À to ÿ except × and ÷, and ¹ ² ³ ¼ ½ ¾);
// - passed over: a blank; bytes 85 and A0 are the Latin-1 blanks U+0085 and U+00A0, so the
//   UTF-8 blanks C2 85 and C2 A0 pass exactly as a whole blank would (C2 is the letter Â), and
//   so do those bytes on their own. For the "near" text below, C2 85 and C2 A0 count as one
//   blank that starts at the C2;
// - "=" or ":" ends the key; anything else (LF, "-", a C1 control byte 80 to 9F, the second
//   byte of most UTF-8 letters, a byte-order mark's BB …) is a syntax error.
// The key is the text before "=" or ":" without its trailing white space; blanks inside stay.
// Since a key can hold no white space but blanks, that trim removes exactly the trailing blanks
// that are valid UTF-8 (a lone byte A0 at the end of a key stays).
//
// Values:
// - Quoted: the text between the opening quote and the first later quote of the same kind that
//   is not directly preceded by a backslash, kept exactly (an escaped quote at its end stays:
//   "say \"hi\"" gives say "hi", 'it\'' gives it\'). Single-quoted: literal. Double-quoted:
//   escapes in two passes ("\n" → LF and "\r" → CR; then every backslash before a character
//   other than "$" is dropped and the character kept), then expansion. Bytes are kept as they
//   are, valid UTF-8 or not.
// - Unquoted: up to the first LF or CR; every byte that is not valid UTF-8 becomes U+FFFD; cut
//   before the last "#" that is not the first character and directly follows a blank; blanks
//   trimmed from both ends; then expansion. Backslashes stay, except one directly before "$".
// Expansion: "$", an optional "{", a name of A-Z, 0-9 and "_", an optional "}" (braces need not
// pair) becomes the value this file assigned to the name in an earlier statement, or "" when
// it assigned none; the process environment is not consulted. A backslash directly before "$"
// is removed and keeps the text after it from expanding, whether or not a name follows ("\$5"
// gives "$5"). A "$" before anything else ("(", "{" without a name, a lower-case name, the end)
// stays as written with the text after it.
//
// Errors, the first one ends parsing. Lines are counted from 1 at every LF (after CR LF is
// folded), an LF belonging to the line it ends.
// - `unexpected character in variable name on line %d, which has no "="`: a key's offending
//   character (below) on a line without "=". Such a line is most likely a value whose key line
//   came before it (a token pasted on the line after `NTFY_TOKEN=`) or a forgotten "=", so none
//   of its text is repeated, however long it is: only its number.
// - `unexpected character %q in variable name near %q`: the same on a line that holds "=": the
//   offending character (a byte above 127 as its Latin-1 character) and the key text from its
//   first character up to and including the offending byte, both %q-quoted as raw bytes. When
//   that text holds a blank it ends before the first blank instead, so `NTFY_TOKEN secret-x=1`
//   gives `near "NTFY_TOKEN"`.
// - `unexpected character "\x00" in value of %q on line %d`: a value, quoted or not, holds a NUL
//   byte, which no environment variable can hold; the key %q-quoted and the line of the first
//   NUL. A NUL in a comment is no error.
// - `zero length string`: "export" and blanks, then the end of the data.
// - `unterminated quoted value`: no closing quote (the text is not repeated).
// - `expanded variables exceed 64 MiB`: expansion in the whole file inserted more than 64 MiB,
//   so a few lines like `A=$A$A$A$A` cannot exhaust memory. Not one of the syntax messages; no
//   real settings file comes near it.
//
// A statement that runs to the end of the data without a separator ("FOO" as the last line)
// assigns its text, read as an unquoted value, to the empty key; so does a line "=x". No
// environment accepts the empty key, so loadEnvironmentFile skips it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "base/error.h"

namespace oci {

// Most bytes that expansion may insert into the values of one file.
inline constexpr size_t kMaxExpandedBytes = size_t{64} << 20;

// (key, value) in the order keys were first assigned; a later assignment of a key replaces the
// earlier value in place. May hold the empty key (see above).
using EnvironmentAssignments = std::vector<std::pair<std::string, std::string>>;

// The assignments of a `.env` file's bytes, or the first of the errors above. Any bytes at all
// give one or the other.
Result<EnvironmentAssignments> parseEnvironmentFile(std::string_view data);

// Reads `path` whole, at most kSettingsFileLimit bytes (base/file.h; "open <path>: <reason>" /
// "read <path>: <reason>" on failure), parses it, then sets every assigned variable that
// `environment` does not hold yet (a variable set to "" is held). A variable the environment
// refuses (the empty key) is skipped silently. On any error nothing is set; nothing is ever
// unset or overwritten.
Status loadEnvironmentFile(const std::string& path, Environment& environment);

}  // namespace oci
