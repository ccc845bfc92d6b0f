/*
 * Checks parseCommandLine from the outside, through tables of argument lists and the result each
 * must give. The rows go through expectParsed, which puts the program name in front and compares
 * either the minutes or the exit status with the complete diagnostics. The last test calls the
 * parser directly, since it varies the program name itself.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

// Written out in full rather than built from the parser's own format, so that a change of the
// usage text shows up here. The program name must match the one expectParsed puts in front.
constexpr std::string_view kUsage =
    "Usage of ./oci-launcher:\n"
    "  -t int\n"
    "    \tNumber of minutes between retries\n";

// A row gives either the minutes or an exit status. `minutes` is not compared when an exit is
// expected, so the 0 in those rows only fills the place.
struct Case {
  std::vector<std::string_view> args;  // after the program name
  int64_t minutes = 0;                 // when the options are accepted
  int exitStatus = -1;                 // -1: no exit, the schedule runs
  std::string_view message = {};       // the line before the usage text
};

void expectParsed(const Case& c) {
  std::vector<std::string_view> args{"./oci-launcher"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Many rows share one test, so each expectation prints the arguments to tell which row failed.
  std::string shown;
  for (auto a : c.args) shown += std::string(a) + " ";
  const CommandLine result = parseCommandLine(args);
  if (c.exitStatus < 0) {
    EXPECT_FALSE(result.exit) << shown << "→ " << result.diagnostics;
    EXPECT_EQ(result.minutes, c.minutes) << shown;
    return;
  }
  EXPECT_TRUE(result.exit) << shown;
  EXPECT_EQ(result.exitStatus, c.exitStatus) << shown;
  // The entire text is compared: a message is followed by one line break and the usage, while
  // help, with no message, must give the usage alone.
  const std::string expected =
      (c.message.empty() ? std::string() : std::string(c.message) + "\n") + std::string(kUsage);
  EXPECT_EQ(result.diagnostics, expected) << shown;
}

// The row with kMaxMinutes sits on the limit: 153722867 minutes are 9223372020000000000 ns, which
// a signed 64-bit count still holds, and one minute more would not fit. The rows with 0 show that
// an explicit zero gives the same result as no option.
TEST(CommandLine, AcceptedForms) {
  const Case cases[] = {
      {{}, 0},
      {{"-t", "5"}, 5},
      {{"-t=5"}, 5},
      {{"--t", "5"}, 5},
      {{"--t=5"}, 5},
      {{"-t", "0"}, 0},
      {{"-t", "00"}, 0},
      {{"-t", "-0"}, 0},
      {{"-t", "0x0"}, 0},
      {{"-t", "010"}, 8},
      {{"-t", "+1_0"}, 10},
      {{"-t", "153722867"}, kMaxMinutes},
      {{"-t", "1", "-t", "3"}, 3},
      {{"-t", "5", "foo", "bar"}, 5},  // the first word ends the options
      {{"foo", "-t", "5"}, 0},
      {{"-", "-t", "5"}, 0},
      {{"--", "-t", "5"}, 0},
      {{"-t", "5", "--", "-x"}, 5},
      {{"", "-x"}, 0},  // an empty word is no option
  };
  for (const auto& c : cases) expectParsed(c);
}

// Help takes effect where it is met: options after it are not read, a value attached with "=" is
// ignored, and a valid -t before it does not prevent the exit.
TEST(CommandLine, HelpWritesUsageAndEndsWithZero) {
  for (std::string_view help : {"-h", "-help", "--h", "--help", "-h=1", "--help=no"}) {
    expectParsed({{help, "-t", "5"}, 0, 0});
  }
  expectParsed({{"-t", "5", "-h"}, 0, 0});
}

// The rows separate bad syntax from bad range. A wrong character is expected to give a parse error
// even after more digits than 64 bits hold: "99999999999999999999x" is one, while the same digits
// alone are out of range. Messages show the name with one dash, however many were typed.
TEST(CommandLine, OptionErrorsEndWithTwo) {
  const Case cases[] = {
      {{"-x"}, 0, 2, "flag provided but not defined: -x"},
      {{"--verbose=yes"}, 0, 2, "flag provided but not defined: -verbose"},
      {{"-t5"}, 0, 2, "flag provided but not defined: -t5"},
      {{"-T", "5"}, 0, 2, "flag provided but not defined: -T"},
      {{"-\xc3\xa9"}, 0, 2, "flag provided but not defined: -\xc3\xa9"},
      {{"-t"}, 0, 2, "flag needs an argument: -t"},
      {{"-t", "5", "-t"}, 0, 2, "flag needs an argument: -t"},
      {{"-t", "abc"}, 0, 2, R"(invalid value "abc" for flag -t: parse error)"},
      {{"-t="}, 0, 2, R"(invalid value "" for flag -t: parse error)"},
      {{"-t", ""}, 0, 2, R"(invalid value "" for flag -t: parse error)"},
      {{"-t", "--"}, 0, 2, R"(invalid value "--" for flag -t: parse error)"},
      {{"-t", "1.5"}, 0, 2, R"(invalid value "1.5" for flag -t: parse error)"},
      {{"-t", "5\n"}, 0, 2, R"(invalid value "5\n" for flag -t: parse error)"},
      {{"-t", "\xff"}, 0, 2, R"(invalid value "\xff" for flag -t: parse error)"},
      {{"-t", "99999999999999999999x"},
       0,
       2,
       R"(invalid value "99999999999999999999x" for flag -t: parse error)"},
      {{"-t", "1__99999999999999999999"},
       0,
       2,
       R"(invalid value "1__99999999999999999999" for flag -t: parse error)"},
      {{"-t=0x1ffffffffffffffffg"},
       0,
       2,
       R"(invalid value "0x1ffffffffffffffffg" for flag -t: parse error)"},
      {{"-t", "9223372036854775808"},
       0,
       2,
       R"(invalid value "9223372036854775808" for flag -t: value out of range)"},
      {{"-t", "99999999999999999999"},
       0,
       2,
       R"(invalid value "99999999999999999999" for flag -t: value out of range)"},
      {{"-t=0x1ffffffffffffffff"},
       0,
       2,
       R"(invalid value "0x1ffffffffffffffff" for flag -t: value out of range)"},
      {{"-t", "-1"}, 0, 2, R"(invalid value "-1" for flag -t: value out of range)"},
      {{"-t=-0x10"}, 0, 2, R"(invalid value "-0x10" for flag -t: value out of range)"},
      {{"-t", "153722868"}, 0, 2, R"(invalid value "153722868" for flag -t: value out of range)"},
      {{"---t"}, 0, 2, "bad flag syntax: ---t"},
      {{"-=5"}, 0, 2, "bad flag syntax: -=5"},
      {{"--=5"}, 0, 2, "bad flag syntax: --=5"},
      {{"-t", "5", "---"}, 0, 2, "bad flag syntax: ---"},
  };
  for (const auto& c : cases) expectParsed(c);
}

TEST(CommandLine, UsageNamesTheProgramAsInvoked) {
  EXPECT_EQ(parseCommandLine({"/usr/bin/oci-launcher", "-h"}).diagnostics,
            "Usage of /usr/bin/oci-launcher:\n  -t int\n    \tNumber of minutes between retries\n");
  // With an empty list the parser's index already starts past the end, so the defaults come back:
  // no exit and 0 minutes.
  EXPECT_EQ(parseCommandLine({}).exit, false);
  EXPECT_EQ(parseCommandLine({}).minutes, 0);
}

}  // namespace
}  // namespace oci
