// The `.env` syntax: file text → assignments or error text, one table per part of the syntax.
#include "settings/env_file.h"

#include <gtest/gtest.h>

#include "support/env_file_test_util.h"

namespace oci::env_file_test {
namespace {

using namespace std::literals;

// The edge cases of the file syntax that users meet most.
TEST(ParseEnvironmentFile, CommonCases) {
  // A row is a label, the file text, the expected assignments in the order keys first appear, and
  // the expected error, "" for success. In `A=1`, `A=${A}2` the right side expands with the old
  // value before the entry is replaced, which gives the single pair A=12. `KEY= # note` keeps its
  // text because the "#" is the first character once the blanks are skipped. The byte-order mark
  // fails on its second byte: EF is the Latin-1 letter ï and passes, BB is » and does not.
  const Case cases[] = {
      {"empty file", "", {}, ""},
      {"comments and blank lines only", "# one\n\n   \n\t# two\r\n#three", {}, ""},
      {"export prefix", "export KEY=v", {{"KEY", "v"}}, ""},
      {"equals", "KEY=v", {{"KEY", "v"}}, ""},
      {"equals between blanks", "KEY = v", {{"KEY", "v"}}, ""},
      {"colon and blank", "KEY: v", {{"KEY", "v"}}, ""},
      {"colon", "KEY:v", {{"KEY", "v"}}, ""},
      {"nothing after equals", "KEY=", {{"KEY", ""}}, ""},
      {"blanks after equals", "KEY=  \t \nB=1", {{"KEY", ""}, {"B", "1"}}, ""},
      {"comment after value", "KEY=value # note", {{"KEY", "value"}}, ""},
      {"hash inside value", "KEY=a#b", {{"KEY", "a#b"}}, ""},
      {"hash first in value", "KEY= # note", {{"KEY", "# note"}}, ""},
      {"braced expansion", "A=1\nB=${A}2", {{"A", "1"}, {"B", "12"}}, ""},
      {"expansion before assignment", "B=$A\nA=1", {{"B", ""}, {"A", "1"}}, ""},
      {"single quotes do not expand", "A=1\nB='$A'", {{"A", "1"}, {"B", "$A"}}, ""},
      {"expansion of the key itself", "A=1\nA=${A}2", {{"A", "12"}}, ""},
      {"escaped n double-quoted", R"(KEY="one\ntwo")", {{"KEY", "one\ntwo"}}, ""},
      {"escaped n unquoted", R"(KEY=one\ntwo)", {{"KEY", R"(one\ntwo)"}}, ""},
      {"quoted value over three lines",
       "KEY=\"one\ntwo\nthree\"",
       {{"KEY", "one\ntwo\nthree"}},
       ""},
      {"key without separator", "FOO\nBAR=1", {}, noEquals(1)},
      {"hyphen in key", "NTFY-TOPIC=x", {}, unexpected(R"("-")", R"("NTFY-")")},
      {"byte-order mark", "\xef\xbb\xbfKEY=v", {}, unexpected("\"\xc2\xbb\"", R"("\xef\xbb")")},
      {"quoted blank is kept", "OCI_OCPUS=\" 2\"", {{"OCI_OCPUS", " 2"}}, ""},
      {"unquoted blanks are trimmed", "OCI_OCPUS=  2  ", {{"OCI_OCPUS", "2"}}, ""},
  };
  for (const auto& c : cases) expectParse(c);
}

// Where one statement ends and the next begins: an unquoted value runs to the first LF or CR, a
// quoted one to its closing quote, and whatever follows that quote on the same line is read as a
// new statement or a comment.
TEST(ParseEnvironmentFile, LineEndsCommentsAndStatements) {
  // Folding makes one pass: CR CR LF becomes CR LF, and that new pair is left alone. After a
  // separator CR is skipped as a blank but LF is not, so "A=\rB=2" gives A the text "B=2", while
  // "A=\n1" gives A an empty value and leaves "1" as a statement of its own. The em space before A
  // is skipped as white space between statements; the line separator U+2028 after the 1 is no
  // blank and no line end here, so it stays in the value.
  const Case cases[] = {
      {"CR LF lines", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}, ""},
      {"CR LF inside quotes", "A=\"x\r\ny\"", {{"A", "x\ny"}}, ""},
      {"CR LF folded once", "A=\"\r\r\n\"", {{"A", "\r\n"}}, ""},
      {"lone CR ends an unquoted value", "A=1\rB=2", {{"A", "1"}, {"B", "2"}}, ""},
      {"lone CR kept in quotes", "A='x\ry'", {{"A", "x\ry"}}, ""},
      {"CR before CR LF", "A=1\r\r\nB=2", {{"A", "1"}, {"B", "2"}}, ""},
      // CR is a blank, and blanks after the separator are skipped.
      {"lone CR right after the separator", "A=\rB=2", {{"A", "B=2"}}, ""},
      {"later assignment replaces in place", "A=1\nB=2\nA=3", {{"A", "3"}, {"B", "2"}}, ""},
      {"comment lines", "# c\n  # indented\nA=1 # c2\n# B=2\n#last", {{"A", "1"}}, ""},
      {"comment after a quoted value", "A=\"x\" # note\nB=2", {{"A", "x"}, {"B", "2"}}, ""},
      {"comment directly after a quote", "A='x'#note", {{"A", "x"}}, ""},
      {"statement after a quoted value", "A=\"x\" B=y", {{"A", "x"}, {"B", "y"}}, ""},
      {"text after a quote starts a statement", "A=\"x\"junk", {{"A", "x"}, {"", "junk"}}, ""},
      {"other Unicode white space between statements",
       "\xe2\x80\x83"
       "A=1\xe2\x80\xa8",
       {{"A", "1\xe2\x80\xa8"}},
       ""},
      {"LF is not skipped after the separator", "A=\n1", {{"A", ""}, {"", "1"}}, ""},
      {"last line without separator goes to the empty key", "A=1\nB", {{"A", "1"}, {"", "B"}}, ""},
      {"separator first", "=x", {{"", "x"}}, ""},
      {"colon in value",
       "URL=https://example.com:443/a=b",
       {{"URL", "https://example.com:443/a=b"}},
       ""},
      {"colon separator, equals in value", "A:b=c", {{"A", "b=c"}}, ""},
  };
  for (const auto& c : cases) expectParse(c);
}

TEST(ParseEnvironmentFile, ExportPrefix) {
  // The prefix counts only with a blank after it, so "exportFOO", "export=1" and a final "export"
  // are ordinary key text. It is dropped once: "export export A=1" leaves the key "export A". With
  // "export\n" the word itself is scanned as a key and stops at the LF; with "export \n" the
  // prefix is dropped and the LF is the first key character. Both end in the same error, since the
  // zero-length message needs the end of the data right after the blanks.
  const Case cases[] = {
      {"tab", "export\tA=1", {{"A", "1"}}, ""},
      {"several blanks", "  export \t\v A=1", {{"A", "1"}}, ""},
      {"no-break space",
       "export\xc2\xa0"
       "A=1",
       {{"A", "1"}},
       ""},
      {"without a blank it is part of the key", "exportFOO=1", {{"exportFOO", "1"}}, ""},
      {"the key export", "export=1", {{"export", "1"}}, ""},
      {"dropped only once", "export export A=1", {{"export A", "1"}}, ""},
      {"export then separator", "export =1", {{"", "1"}}, ""},
      {"export alone at the end", "export", {{"", "export"}}, ""},
      {"export and blank at the end", "export ", {}, kZeroLength},
      {"export and blanks at the end", "A=1\nexport \t\r", {}, kZeroLength},
      {"export before LF", "export\nA=1", {}, noEquals(1)},
      {"export and blank before LF", "export \nA=1", {}, noEquals(1)},
      {"key after export in messages",
       "export NTFY-TOPIC=x",
       {},
       unexpected(R"("-")", R"("NTFY-")")},
  };
  for (const auto& c : cases) expectParse(c);
}

// Keys are judged byte by byte but trimmed as UTF-8, and these rows pin down where the two views
// differ. A lone A0 passes the scan like a blank, yet the trim leaves it at the end of the key
// because it is not valid UTF-8; C2 A0 in the same place is removed.
TEST(ParseEnvironmentFile, BlanksAndKeys) {
  // Literals such as "A\x85" "B=1" are split because a hex escape takes every hex digit that
  // follows; unsplit, the B would join the escape. For multi-byte letters the second byte decides:
  // ª is C2 AA, two Latin-1 letters, and passes, while É is C3 89, whose 89 is a control
  // character. The em space E2 80 83 fails at its 80 in the same way. × and ÷ are tested because
  // they lie among the Latin-1 letters without being letters.
  const Case cases[] = {
      {"ASCII blanks around", "A \t\v\f= \t\v\f1 \t\v\f", {{"A", "1"}}, ""},
      {"no-break space around",
       "A\xc2\xa0=\xc2\xa0"
       "1\xc2\xa0",
       {{"A", "1"}},
       ""},
      {"next line around",
       "A\xc2\x85:\xc2\x85"
       "1\xc2\x85",
       {{"A", "1"}},
       ""},
      {"blank inside the key stays", "A B=1", {{"A B", "1"}}, ""},
      {"no-break space inside the key stays",
       "A\xc2\xa0"
       "B=1",
       {{"A\xc2\xa0"
         "B",
         "1"}},
       ""},
      {"em space is no blank in a value",
       "A=\xe2\x80\x83"
       "1\xe2\x80\x83",
       {{"A",
         "\xe2\x80\x83"
         "1\xe2\x80\x83"}},
       ""},
      {"em space in a key", "A\xe2\x80\x83=1", {}, unexpected(R"("\u0080")", R"("A\xe2\x80")")},
      {"letters digits _ .", "a.B_c9=1", {{"a.B_c9", "1"}}, ""},
      {"digit first", "1A=x", {{"1A", "x"}}, ""},
      {"UTF-8 ª passes as Âª", "\xc2\xaa=1", {{"\xc2\xaa", "1"}}, ""},
      {"Latin-1 byte ÿ", "\xff=1", {{"\xff", "1"}}, ""},
      {"Latin-1 numbers ² and ¼", "\xb2\xbc=1", {{"\xb2\xbc", "1"}}, ""},
      {"lone byte 85 passes as a blank",
       "A\x85"
       "B=1",
       {{"A\x85"
         "B",
         "1"}},
       ""},
      {"lone byte A0 at the end is not trimmed", "A\xa0=1", {{"A\xa0", "1"}}, ""},
      {"UTF-8 É fails on its second byte",
       "\xc3\x89=1",
       {},
       unexpected(R"("\u0089")", "\"\xc3\x89\"")},
      {"Latin-1 ×", "A\xd7=1", {}, unexpected("\"\xc3\x97\"", R"("A\xd7")")},
      {"Latin-1 ÷", "A\xf7=1", {}, unexpected("\"\xc3\xb7\"", R"("A\xf7")")},
      {"NUL in key", "A\0=1"s, {}, unexpected(R"("\x00")", R"("A\x00")")},
      {"dollar in key", "$A=1", {}, unexpected(R"("$")", R"("$")")},
      {"quote as key", "\"A\"=1", {}, unexpected(R"("\"")", R"("\"")")},
      {"backslash as key", "\\", {}, noEquals(1)},
      {"hyphen at the end of the data", "A-B", {}, noEquals(1)},
  };
  for (const auto& c : cases) expectParse(c);
}

// A line whose "=" was forgotten must not put the value in the message.
TEST(ParseEnvironmentFile, NearTextEndsBeforeTheFirstBlank) {
  // In the first row the scan passes the blank and the token and stops at the LF; the "=" of B=1
  // is on the next line and does not count. In the tab row the line has its "=", and the key text
  // up to the hyphen is "NTFY_TOKEN\ttk-", so it is cut at the tab and the token's start stays out
  // of the message. The last row meets no offending character before the data ends, so its text
  // becomes the value of the empty key and no error.
  const Case cases[] = {
      {"space", "NTFY_TOKEN tk_AbC123\nB=1", {}, noEquals(1)},
      {"tab then hyphen", "NTFY_TOKEN\ttk-AbC123=1", {}, unexpected(R"("-")", R"("NTFY_TOKEN")")},
      {"no-break space", "NTFY_TOKEN\xc2\xa0tk_AbC123\n", {}, noEquals(1)},
      {"lone byte A0", "NTFY_TOKEN\xa0tk_AbC123\n", {}, noEquals(1)},
      {"after export", "export NTFY_TOKEN tk_AbC123\n", {}, noEquals(1)},
      {"blank just before LF", "FOO \n", {}, noEquals(1)},
      {"at the end of the data nothing is reported",
       "NTFY_TOKEN tk_AbC123",
       {{"", "NTFY_TOKEN tk_AbC123"}},
       ""},
  };
  for (const auto& c : cases) expectParse(c);
}

// A line without "=" shows none of its text, however long: only its number. A line with "="
// keeps the near text above.
TEST(ParseEnvironmentFile, LineWithoutEqualsIsNamedByNumberOnly) {
  // Made of valid key characters, so the scan covers the full 2^20 bytes before the LF stops it,
  // and the message must still hold nothing but the number.
  const std::string longLine(1 << 20, 'x');
  const Case cases[] = {
      {"token pasted under its key", "A=1\nNTFY_TOKEN=\ntk_AbC123\nB=2", {}, noEquals(3)},
      {"token with a hyphen", "NTFY_TOKEN=\ntk-AbC123", {}, noEquals(2)},
      {"long line", "A=1\n" + longLine + "\n", {}, noEquals(2)},
      {"colon is no equals", "# c\n\nNTFY-TOPIC: x\n", {}, noEquals(3)},
      {"CR LF lines", "A=1\r\nB=2\r\nFOO\r\n", {}, noEquals(3)},
      {"after a value over lines", "A=\"1\n2\n3\"\nFOO\n", {}, noEquals(4)},
      {"equals later on the line", "A=1\nNTFY-TOPIC=x", {}, unexpected(R"("-")", R"("NTFY-")")},
      {"equals on the line before a statement", "A='x' B-C\n", {}, unexpected(R"("-")", R"("B-")")},
  };
  for (const auto& c : cases) expectParse(c);
}

// The environment cannot hold a NUL: a value with one is an error naming the key and the line
// of the first NUL, never a setting cut short or dropped.
TEST(ParseEnvironmentFile, NulInAValue) {
  const Case cases[] = {
      {"unquoted", "A=1\nOCI_OCPUS=4\0junk\n"s, {}, nulInValue(R"("OCI_OCPUS")", 2)},
      {"alone", "NTFY_TOPIC=\0"s, {}, nulInValue(R"("NTFY_TOPIC")", 1)},
      {"single-quoted, on its third line", "K='a\nb\n\0'"s, {}, nulInValue(R"("K")", 3)},
      {"double-quoted", "# c\nK=\"\0\""s, {}, nulInValue(R"("K")", 2)},
      {"empty key", "=\0"s, {}, nulInValue(R"("")", 1)},
      {"key with a blank", "A B=x\0"s, {}, nulInValue(R"("A B")", 1)},
      {"first of several", "K=\"\n\0\n\0\""s, {}, nulInValue(R"("K")", 2)},
      {"in a comment it is no error", "K=v #\0\nL=w"s, {{"K", "v"}, {"L", "w"}}, ""},
      {"in a comment line it is no error", "#\0\nK=v"s, {{"K", "v"}}, ""},
  };
  for (const auto& c : cases) expectParse(c);
}

// Only the byte directly before a quote decides whether the quote closes the value; backslashes
// are not counted in pairs. So `"a\\"` does not end at its last quote, because the second
// backslash stands right before it, and the value is unterminated.
TEST(ParseEnvironmentFile, QuotedValues) {
  // In `"say \"hi\""` the two inner quotes follow a backslash and are passed over, and the last
  // one follows a quote and closes. In `"""` the first two quotes make an empty value and the
  // third starts a new statement, where it is an invalid key character. The raw literal that spans
  // two source lines supplies the LF between its two statements, so its second line must not be
  // indented. The bytes FF and C2 stay as they are here, while an unquoted value would have them
  // replaced.
  const Case cases[] = {
      {"escaped quote at the end, double", R"(KEY="say \"hi\"")", {{"KEY", R"(say "hi")"}}, ""},
      {"escaped quote at the end, single", R"(KEY='it\'')", {{"KEY", R"(it\')"}}, ""},
      {"escaped quote inside, single", R"(KEY='a\'b')", {{"KEY", R"(a\'b)"}}, ""},
      {"empty double", R"(KEY="")", {{"KEY", ""}}, ""},
      {"empty single", "KEY=''", {{"KEY", ""}}, ""},
      {"the other quote inside",
       R"(A="it's" B='say "x"')",
       {{"A", "it's"}, {"B", R"(say "x")"}},
       ""},
      {"single quotes are literal",
       R"(A=1
KEY='$A ${A} \n \\ \$A')",
       {{"A", "1"}, {"KEY", R"($A ${A} \n \\ \$A)"}},
       ""},
      {"blanks before the quote", "KEY= \xc2\xa0\t\"x\"", {{"KEY", "x"}}, ""},
      {"quote later in the value is text", R"(KEY=a"b")", {{"KEY", R"(a"b")"}}, ""},
      {"bytes kept as they are", "A=\"\xff\"\nB='\xc2'", {{"A", "\xff"}, {"B", "\xc2"}}, ""},
      {"NUL", "A=\"a\0b\""s, {}, nulInValue(R"("A")", 1)},
      {"third quote starts a statement", R"(KEY=""")", {}, unexpected(R"("\"")", R"("\"")")},
      // A backslash directly before a quote keeps it from closing the value.
      {"backslash pair before the quote", R"(KEY="a\\")", {}, kUnterminated},
      {"unterminated double", "A=1\nKEY=\"abc", {}, kUnterminated},
      {"unterminated single", "KEY='abc\n\n", {}, kUnterminated},
      {"only a double quote", "KEY=\"", {}, kUnterminated},
      {"only a single quote", "KEY='", {}, kUnterminated},
      {"escaped closing quote", R"(KEY="abc\")", {}, kUnterminated},
      {"secret not repeated", "NTFY_TOKEN=\"tk_AbC123", {}, kUnterminated},
  };
  for (const auto& c : cases) expectParse(c);
}

TEST(ParseEnvironmentFile, EscapesInDoubleQuotes) {
  // The first pass takes a backslash pair as a unit, so `a\\nb` holds no escaped n: the pair loses
  // one backslash in the second pass and the text `a\nb` remains. In `x\\\ny` the pair comes first
  // and the third backslash forms the escape, which gives x, a backslash, LF, y. In `\\$A` the
  // second pass drops the first backslash and keeps the one before "$", which then stops the
  // expansion and is removed itself, leaving `$A`.
  const Case cases[] = {
      {"n and r", R"(K="a\nb\rc")", {{"K", "a\nb\rc"}}, ""},
      {"other letters lose the backslash", R"(K="\t\a\x")", {{"K", "tax"}}, ""},
      {"backslash pair", R"(K="a\\b")", {{"K", R"(a\b)"}}, ""},
      {"backslash pair before n", R"(K="a\\nb")", {{"K", R"(a\nb)"}}, ""},
      {"backslash pair then escaped n", R"(K="x\\\ny")", {{"K", "x\\\ny"}}, ""},
      {"escaped quote", R"(K="x\"y")", {{"K", R"(x"y)"}}, ""},
      {"backslash before LF", "K=\"a\\\nb\"", {{"K", "a\nb"}}, ""},
      {"backslash before a multi-byte character", "K=\"\\\xc3\xa9\"", {{"K", "\xc3\xa9"}}, ""},
      {"backslash before an invalid byte", "K=\"\\\xff\"", {{"K", "\xff"}}, ""},
      {"escaped dollar", "A=1\nK=\"\\$A\"", {{"A", "1"}, {"K", "$A"}}, ""},
      {"backslash pair before dollar", "A=1\nK=\"\\\\$A\"", {{"A", "1"}, {"K", "$A"}}, ""},
      {"expansion after escapes", "A=x\nK=\"${A}\\n$A\"", {{"A", "x"}, {"K", "x\nx"}}, ""},
  };
  for (const auto& c : cases) expectParse(c);
}

// The steps run in a fixed order: invalid bytes are replaced, the comment is cut, blanks are
// trimmed, variables are expanded. A lone A0 is therefore already a replacement character when the
// cut looks for a blank before "#", and `a\xa0#b` keeps its tail, while the valid C2 A0 does start
// a comment.
TEST(ParseEnvironmentFile, UnquotedValues) {
  // The cut is made at the last "#" that qualifies, so `a # b # c` loses only "# c". In `#a #b`
  // the first "#" opens the value and cannot start a comment, but the second can. A quote is
  // special only as the first character; in `x'y'` it is plain text.
  const Case cases[] = {
      {"backslashes stay", R"(K=a\\b\n\")", {{"K", R"(a\\b\n\")"}}, ""},
      {"backslash before dollar goes", R"(K=\$A)", {{"K", "$A"}}, ""},
      {"inner blanks stay", "K=  a \t b  ", {{"K", "a \t b"}}, ""},
      {"last hash after a blank", "K=a # b # c", {{"K", "a # b"}}, ""},
      {"hash without blank before", "K=a#b #c", {{"K", "a#b"}}, ""},
      {"first character hash, later comment", "K= #a #b", {{"K", "#a"}}, ""},
      {"hash at the end", "K=a #", {{"K", "a"}}, ""},
      {"hash after tab", "K=a\t#b", {{"K", "a"}}, ""},
      {"hash after no-break space", "K=a\xc2\xa0#b", {{"K", "a"}}, ""},
      {"hash after next line", "K=a\xc2\x85#b", {{"K", "a"}}, ""},
      {"invalid byte", "K=\xff", {{"K", kReplacement}}, ""},
      {"truncated sequence", "K=a\xc2", {{"K", "a" + kReplacement}}, ""},
      {"lone A0 is no blank", "K=a\xa0#b", {{"K", "a" + kReplacement + "#b"}}, ""},
      {"lone A0 is not trimmed", "K=\xa0", {{"K", kReplacement}}, ""},
      {"byte-order mark is kept", "K=\xef\xbb\xbf", {{"K", "\xef\xbb\xbf"}}, ""},
      {"NUL", "K=a\0b"s, {}, nulInValue(R"("K")", 1)},
      {"quote not first", "K=x'y'", {{"K", "x'y'"}}, ""},
  };
  for (const auto& c : cases) expectParse(c);
}

TEST(ParseEnvironmentFile, VariableExpansion) {
  const std::string a = "A=1\n";
  // Builds the expected result for the rows that start with `a`: A stays 1 and only the text of B
  // varies.
  const auto with = [](std::string b) { return EnvironmentAssignments{{"A", "1"}, {"B", b}}; };
  // The longest name wins: `$AB` asks for AB, which has no value, and gives "" and not "1B". In
  // `${{A}` no name follows the first brace, so the text stays as written; in `$$A` the first "$"
  // stays and the second expands, giving "$1". `${A}}` uses up one closing brace and keeps the
  // other. With `\\$A` unquoted only the backslash next to "$" goes, leaving `\$A`. Inserted text
  // is not scanned again: A holds "$", so `${A}C` gives "$C" although C is assigned.
  const Case cases[] = {
      {"plain", a + "B=$A", with("1"), ""},
      {"braces", a + "B=${A}", with("1"), ""},
      {"open brace only", a + "B=${A", with("1"), ""},
      {"close brace only", a + "B=$A}", with("1"), ""},
      {"one close brace consumed", a + "B=${A}}", with("1}"), ""},
      {"between text", a + "B=x$A.y", with("x1.y"), ""},
      {"name stops at lower case", a + "B=$Ab", with("1b"), ""},
      {"longest name", a + "B=$AB", with(""), ""},
      {"unknown name", a + "B=${NOPE}x", with("x"), ""},
      {"process environment not consulted", a + "B=$HOME$PATH", with(""), ""},
      {"lower-case name", a + "B=$a", with("$a"), ""},
      {"lower-case name in braces", a + "B=${a}", with("${a}"), ""},
      {"lone dollar", a + "B=$", with("$"), ""},
      {"dollar at the end", a + "B=x$", with("x$"), ""},
      {"empty braces", a + "B=${}", with("${}"), ""},
      {"two braces", a + "B=${{A}", with("${{A}"), ""},
      {"dollar dollar", a + "B=$$A", with("$1"), ""},
      {"parenthesis is no name", a + "B=$(A)", with("$(A)"), ""},
      {"escaped", a + "B=\\$A", with("$A"), ""},
      {"escaped braces", a + "B=\\${A}", with("${A}"), ""},
      {"escaped digit", a + "B=\\$5", with("$5"), ""},
      {"escaped alone", a + "B=\\$", with("$"), ""},
      {"backslash pair unquoted", a + "B=\\\\$A", with("\\$A"), ""},
      {"digit names", "1=x\nB=$1", {{"1", "x"}, {"B", "x"}}, ""},
      {"latest assignment", "A=1\nA=2\nB=$A", {{"A", "2"}, {"B", "2"}}, ""},
      {"doubling", "A=ab\nA=$A$A", {{"A", "abab"}}, ""},
      {"double-quoted", a + "B=\"<${A}>\"", with("<1>"), ""},
      {"expanded value is not expanded again",
       "A=$\nC=x\nB=${A}C",
       {{"A", "$"}, {"C", "x"}, {"B", "$C"}},
       ""},
  };
  for (const auto& c : cases) expectParse(c);
}

}  // namespace
}  // namespace oci::env_file_test
