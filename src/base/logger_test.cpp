#include "base/logger.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "support/fakes.h"
#include "support/local_zone.h"

namespace oci {
namespace {

using testing::LocalZone;

TEST(Logger, PrefixesLocalDateAndTimeAndEndsEveryLine) {
  const LocalZone zone("UTC0");
  testing::FakeClock clock;  // 2025-01-31 09:42:05 UTC
  testing::CapturingSink sink;
  Logger logger(clock, sink);

  logger.printf("Error loading config: %v", {Error("open .env: no such file or directory")});
  logger.println({"Trying domain: ", "AD-1"});
  logger.println({"census\n"});
  logger.write("first\nsecond");
  logger.write("already ended\n");

  const std::vector<std::string> expected{
      "2025/01/31 09:42:05 Error loading config: open .env: no such file or directory\n",
      "2025/01/31 09:42:05 Trying domain:  AD-1\n",
      "2025/01/31 09:42:05 census\n\n",
      "2025/01/31 09:42:05 first\nsecond\n",
      "2025/01/31 09:42:05 already ended\n",
  };
  EXPECT_EQ(sink.writes, expected);  // one write per line: lines never interleave
}

TEST(Logger, UsesTheLocalZoneNotUtc) {
  const LocalZone zone("XST-10");  // ten hours east of UTC: the date rolls over
  testing::FakeClock clock;
  clock.advance(std::chrono::hours(5));  // 14:42:05 UTC
  testing::CapturingSink sink;
  Logger(clock, sink).write("x");
  EXPECT_EQ(sink.all(), "2025/02/01 00:42:05 x\n");
}

// A server's message can carry terminal controls; the log shows them and keeps its own layout.
TEST(EscapeControls, ShowsControlCharactersAndKeepsLineFeedsTabsAndText) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"escape sequence", "Message: \x1b[2J\x1b[1;31mgone", "Message: \\x1b[2J\\x1b[1;31mgone"},
      {"carriage return hides what came before", "secret\roverwritten", "secret\\x0doverwritten"},
      {"NUL and BEL", std::string("a\0b\x07", 4), "a\\x00b\\x07"},
      {"line feed and tab stay", "line one\n\tline two", "line one\n\tline two"},
      {"C1 control as UTF-8 (CSI)",
       "a\xc2\x9b"
       "31mb",
       "a\\u009b31mb"},
      {"lone C1 byte",
       "a\x9b"
       "31mb",
       "a\\x9b31mb"},
      {"other text, invalid UTF-8 included, is kept", "caf\xc3\xa9 \xe2\x9c\x85 \xff\xe9",
       "caf\xc3\xa9 \xe2\x9c\x85 \xff\xe9"},
      {"DEL", "x\x7fy ~", "x\\x7fy ~"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.name;
}

// A line separator breaks the line on some terminals, and a bidirectional override or isolate
// shows the text after it in another order than it was written ("evil\u202egnp.exe").
TEST(EscapeControls, ShowsSeparatorsAndBidirectionalControlsAndKeepsTheirNeighbours) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {0x2028, "\\u2028"}, {0x2029, "\\u2029"}, {0x202a, "\\u202a"}, {0x202b, "\\u202b"},
      {0x202c, "\\u202c"}, {0x202d, "\\u202d"}, {0x202e, "\\u202e"}, {0x2066, "\\u2066"},
      {0x2067, "\\u2067"}, {0x2068, "\\u2068"}, {0x2069, "\\u2069"},
  };
  for (const auto& [c, shown] : cases) {
    std::string in = "a";
    utf8::append(in, c);
    in += "b";
    EXPECT_EQ(escapeControls(in), "a" + std::string(shown) + "b") << shown;
  }
  // U+2027 (hyphenation point), U+202F (narrow no-break space), U+2065 (unassigned), U+206A (a
  // deprecated format character no terminal acts on) and ordinary text are printed as they are.
  const std::string kept = "\u2027 \u202f \u2065 \u206a \u00e9\u05e9\u0627\u4e2d \U0001f600";
  EXPECT_EQ(escapeControls(kept), kept);
}

TEST(Logger, WritesControlCharactersEscaped) {
  const LocalZone zone("UTC0");
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger logger(clock, sink);
  logger.printf("Something went wrong: %s", {"\x1b]0;title\x07"});
  EXPECT_EQ(sink.writes, std::vector<std::string>{
                             "2025/01/31 09:42:05 Something went wrong: \\x1b]0;title\\x07\n"});
}

}  // namespace
}  // namespace oci
