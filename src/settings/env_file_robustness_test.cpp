// No byte sequence crashes the parser or makes it run away: nasty, huge and random inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "settings/env_file.h"
#include "support/env_file_test_util.h"

namespace oci::env_file_test {
namespace {

using namespace std::literals;

// Each either parses or gives one of the messages.
TEST(ParseEnvironmentFile, NastyInputs) {
  // A row is a label, the file's bytes, the expected assignments and the expected error, "" where
  // parsing succeeds. Rows with a NUL need the s suffix, or the text would end there. A lone C2
  // passes the key scan as the letter Â, reaches the end of the data and is then read again as an
  // unquoted value, where the invalid byte becomes the replacement character. A lone A0 is no
  // white space, so it starts a statement; the scan passes it and FOO and stops at the LF.
  const Case cases[] = {
      {"NUL", "\0"s, {}, noEquals(1)},
      {"NULs", "\0\0\0"s, {}, noEquals(1)},
      {"lone CR", "\r", {}, ""},
      {"CRs", "\r\r\r", {}, ""},
      {"hash", "#", {}, ""},
      {"equals", "=", {{"", ""}}, ""},
      {"colon", ":", {{"", ""}}, ""},
      {"equals equals", "==", {{"", "="}}, ""},
      {"single quote", "'", {}, noEquals(1)},
      {"value quote at the end", "A=\"", {}, kUnterminated},
      {"value backslash quote", "A=\"\\", {}, kUnterminated},
      {"export CR", "export\r", {}, kZeroLength},
      {"dollar brace at the end", "A=${", {{"A", "${"}}, ""},
      {"backslash at the end", "A=\\", {{"A", "\\"}}, ""},
      {"lone C2 at the start", "\xc2", {{"", kReplacement}}, ""},
      {"lone A0 at the start",
       "\xa0"
       "FOO\n",
       {},
       noEquals(1)},
  };
  for (const auto& c : cases) expectParse(c);
}

TEST(ParseEnvironmentFile, HugeInputs) {
  // With the text around it, each input exceeds the 1 MiB that loadEnvironmentFile accepts, so the
  // parser is tried beyond what a file on disk can give it.
  const std::string big(1 << 20, 'A');
  auto parsed = parseEnvironmentFile(big + "=v");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (EnvironmentAssignments{{big, "v"}}));

  parsed = parseEnvironmentFile("K=" + big + " # note");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (EnvironmentAssignments{{"K", big}}));

  parsed = parseEnvironmentFile("K=\"" + big + "\n" + big + "\"");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (EnvironmentAssignments{{"K", big + "\n" + big}}));

  parsed = parseEnvironmentFile("K=\"" + big);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), kUnterminated);

  parsed = parseEnvironmentFile("#" + big + "\nK=v");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (EnvironmentAssignments{{"K", "v"}}));
}

TEST(ParseEnvironmentFile, ManyLines) {
  std::string lines;
  // Names run from K0 to K999, a hundred times over. K1 grows by one x per pass, to 100 bytes at
  // the end, so all expansions together insert about 5 MB and stay below the limit.
  for (int i = 0; i < 100000; ++i) lines += "K" + std::to_string(i % 1000) + "=${K1}x\n";
  auto parsed = parseEnvironmentFile(lines);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size(), 1000u);
}

TEST(ParseEnvironmentFile, ManyStatementsWithoutSeparatorStayLinear) {
  // 200000 statements without a separator, each a key scan that runs to the end of the data:
  // must stay linear.
  std::string crs;
  // CR is a blank inside a key but ends an unquoted value. So a scan runs through all the later
  // pairs, finds no separator, and the statement still takes only "A" for the empty key. Scanning
  // anew for each statement would visit about 200000 × 200000 bytes; the repeated assignments
  // leave a single entry.
  for (int i = 0; i < 200000; ++i) crs += "A\r";
  const auto parsed = parseEnvironmentFile(crs);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (EnvironmentAssignments{{"", "A"}}));
}

TEST(ParseEnvironmentFile, ExpansionCannotExhaustMemory) {
  std::string data = "A=" + std::string(64, 'x') + "\n";
  for (int i = 0; i < 40; ++i) data += "A=$A$A\n";
  auto parsed = parseEnvironmentFile(data);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), "expanded variables exceed 64 MiB");

  // Just below the limit: 2^20 bytes doubled to 2^25 inserts 2^26 - 2^21 bytes.
  data = "A=" + std::string(size_t{1} << 20, 'x') + "\n";
  for (int i = 0; i < 5; ++i) data += "A=$A$A\n";
  parsed = parseEnvironmentFile(data);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->at(0).second.size(), size_t{1} << 25);
}

// Deterministic random files from fragments that matter to the syntax, and raw bytes.
TEST(ParseEnvironmentFile, RandomInputsParseOrFailCleanly) {
  const std::string_view fragments[] = {"A",
                                        "b",
                                        "_",
                                        ".",
                                        "=",
                                        ":",
                                        "\"",
                                        "'",
                                        "\\",
                                        "$",
                                        "{",
                                        "}",
                                        "(",
                                        "#",
                                        " ",
                                        "\t",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "\0"sv,
                                        "\xc2\xa0",
                                        "\xc2\x85",
                                        "\xef\xbb\xbf",
                                        "\xff",
                                        "\xc2",
                                        "\xa0",
                                        "export ",
                                        "$A",
                                        "${A}",
                                        "-",
                                        "\xe2\x80\x83",
                                        "\\$"};
  // The fixed start gives the same files on every run, so a failure can be repeated. It must not
  // be zero, since the shifts and XORs below would then yield zero forever.
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string data;
    const auto length = next() % 40;
    for (uint64_t i = 0; i < length; ++i) {
      // The low three bits decide between a raw byte (one time in eight) and a fragment; the bits
      // from 8 up decide which one, so the two choices do not share bits.
      const auto pick = next();
      if (pick % 8 == 0) {
        data += static_cast<char>(pick >> 8);
      } else {
        data += fragments[(pick >> 8) % std::size(fragments)];
      }
    }
    const auto parsed = parseEnvironmentFile(data);
    if (parsed) {
      std::set<std::string> keys;
      for (const auto& [key, value] : *parsed) {
        // insert reports false for a key already seen, which checks that a later assignment
        // replaced the entry instead of adding a second one.
        EXPECT_TRUE(keys.insert(key).second) << quote(data);
      }
    } else {
      const std::string& message = parsed.error().message();
      // The expansion limit's message is not accepted here: at most 39 short pieces cannot make
      // values grow anywhere near 64 MiB.
      EXPECT_TRUE(message.starts_with("unexpected character ") || message == kUnterminated ||
                  message == kZeroLength)
          << quote(data) << " gives " << message;
    }
  }
}
}  // namespace
}  // namespace oci::env_file_test
