#include "notify/notifier.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/fakes.h"
#include "support/local_zone.h"

namespace oci {
namespace {

// A channel that records what it was handed and answers with `answer`.
class RecordingNotifier final : public Notifier {
 public:
  RecordingNotifier(Status answer, std::string_view failureFormat)
      : answer_(std::move(answer)), failureFormat_(failureFormat) {}

  Status post(const Message& message) override {
    titles.push_back(message.title);
    return answer_;
  }
  std::string_view failureFormat() const override { return failureFormat_; }

  std::vector<std::string> titles;

 private:
  Status answer_;
  std::string_view failureFormat_;
};

TEST(FormatOneDecimal, RoundsTheExactValueToNearestWithTiesToEven) {
  struct Case {
    float value;
    std::string_view text;
  };
  const Case cases[] = {
      {4, "4.0"},
      {6, "6.0"},
      {1.25f, "1.2"},
      {0.75f, "0.8"},
      {0.25f, "0.2"},
      {2.5f, "2.5"},
      {-1.25f, "-1.2"},
      {0, "0.0"},
      // Not ties in binary: 0.05f is a little above 0.05, 0.35f a little below 0.35.
      {0.05f, "0.1"},
      {0.35f, "0.3"},
      {1e10f, "10000000000.0"},
      {3.4028235e38f, "340282346638528859811704183484516925440.0"},
      {std::numeric_limits<float>::infinity(), "+Inf"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatOneDecimal(c.value), c.text) << c.text;
}

// Several channels: each gets the message in turn, each failure is logged on its own line with
// that channel's format, and a failure stops none of the others.
TEST(PostToEach, EveryChannelPostsAndEachFailureHasItsLine) {
  const testing::LocalZone zone("UTC0");
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger logger(clock, sink);
  Notifiers notifiers;
  notifiers.push_back(std::make_unique<RecordingNotifier>(fail("refused"), "A failed: %v"));
  notifiers.push_back(std::make_unique<RecordingNotifier>(Status{}, "B failed: %v"));
  notifiers.push_back(std::make_unique<RecordingNotifier>(fail("timed out"), "C failed: %v"));

  postToEach(notifiers, {"## t", "body", "a", 1}, logger);

  for (const auto& notifier : notifiers) {
    EXPECT_EQ(static_cast<RecordingNotifier&>(*notifier).titles, std::vector<std::string>{"## t"});
  }
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"2025/01/31 09:42:05 A failed: refused\n",
                                                   "2025/01/31 09:42:05 C failed: timed out\n"}));
}

TEST(PostToEach, NoChannelNoLine) {
  testing::FakeClock clock;
  testing::CapturingSink sink;
  Logger logger(clock, sink);
  postToEach({}, {"## t", "body", "a", 1}, logger);
  EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
}  // namespace oci
