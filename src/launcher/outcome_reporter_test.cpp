/*
 * Checks what the live reporter posts and logs, using a fake transport that records requests and a
 * sink that records log writes. One test follows the postscript through three reports, the other
 * runs with default settings and no postscript.
 */
#include "launcher/outcome_reporter.h"

#include <gtest/gtest.h>

#include "notify/ntfy.h"
#include "notify/outcome.h"
#include "support/fake_services.h"

namespace oci {
namespace {

class OutcomeReporterTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  // The prefix dropped is 20 characters, such as "2025/01/31 09:42:05" (19) and a space; substr
  // throws if a write is shorter.
  std::string log() const {
    std::string text;
    for (const auto& w : sink.writes) text += w.substr(20);  // without date and time
    return text;
  }
};

// The failure notice carries the postscript's text, which is asked for only when that notice
// goes: not for the success notice, not with failure notices off.
TEST_F(OutcomeReporterTest, TheFailureNoticeCarriesThePostscriptWhenItGoes) {
  Config cfg;
  cfg.NTFYEnabled = true;
  cfg.NTFYServer = "https://ntfy.example";
  cfg.NTFYTopic = "t";
  // Counts the postscript's calls, since a text asked for but not sent would not show in the
  // requests.
  int asked = 0;
  NotifyingReporter reporter(services, [&asked](const Config&) {
    ++asked;
    return std::string("**Attempts**: 3");
  });
  // Two answers for the two posts expected; the third report must send nothing.
  transport.answer(200);
  transport.answer(200);

  reporter.report(cfg, false);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].body,
            ntfyBody(outcomeMessage(cfg, false)) + "\n\n**Attempts**: 3");

  reporter.report(cfg, true);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[1].body, ntfyBody(outcomeMessage(cfg, true)));

  // Only this switch changes, so both counts must stay where they were: one question and two
  // requests.
  cfg.NTFYNotifyFailures = false;
  reporter.report(cfg, false);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(transport.requests.size(), 2u);
}

TEST_F(OutcomeReporterTest, WritesTheOutcomeLine) {
  // An empty postscript must not be called, even on the failure path.
  NotifyingReporter reporter(services, {});
  reporter.report(Config{}, true);
  reporter.report(Config{}, false);
  EXPECT_EQ(log(),
            std::string(kInstanceCreatedText) + "\n" + std::string(kInstanceNotCreatedText) + "\n");
  EXPECT_TRUE(transport.requests.empty()) << "notifications are off unless NTFY_ENABLED";
}

}  // namespace
}  // namespace oci
