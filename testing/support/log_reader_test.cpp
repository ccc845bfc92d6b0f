/*
 * Runs both readers over one log holding a plain message, a message of three lines and a line cut
 * off midway, to pin down where they differ.
 */
#include "support/log_reader.h"

#include <gtest/gtest.h>

namespace oci::testing {
namespace {

// An error answer's message spans lines; a running binary may be caught mid-line.
constexpr std::string_view kLog =
    "2025/01/31 09:42:05 Trying domain:  AD-1\n"
    "2025/01/31 09:42:07 Something went wrong in domain AD-1: 500 Internal Server Error\n"
    "Opc request id: abc\n"
    "\n"
    "2025/01/31 09:43:05 Trying dom";

TEST(LogReader, LinesLoseTheirTimeAndKeepEveryLineOfAMessage) {
  EXPECT_EQ(
      logLinesOf(std::string(kLog)),
      (std::vector<std::string>{"Trying domain:  AD-1",
                                "Something went wrong in domain AD-1: 500 Internal Server Error",
                                "Opc request id: abc", "", "Trying dom"}));
}

TEST(LogReader, RecordsJoinAMessagesLinesAndLeaveAnUnfinishedLineForLater) {
  const std::vector<Record> records = recordsOf(std::string(kLog));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "Trying domain:  AD-1");
  // The blank third line survives as the trailing line feed.
  EXPECT_EQ(
      records[1].text,
      "Something went wrong in domain AD-1: 500 Internal Server Error\nOpc request id: abc\n");
  EXPECT_EQ(records[1].firstLine(),
            "Something went wrong in domain AD-1: 500 Internal Server Error");
  // The stamps 09:42:05 and 09:42:07 lie two seconds apart.
  EXPECT_EQ(records[1].time - records[0].time, 2);
  // The added text completes the cut-off line with its line feed, so it now counts as a third
  // record.
  EXPECT_EQ(recordsOf(std::string(kLog) + "ain:  AD-1\n").size(), 3u);
}

}  // namespace
}  // namespace oci::testing
