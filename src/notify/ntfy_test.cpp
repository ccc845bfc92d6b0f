/*
 * Drives the ntfy channel against a scripted transport, a fake clock and a captured log, so no
 * test needs a network or real time. A test queues the answers, sends through Harness::send or the
 * function itself, then looks at the returned Status, the recorded requests and the log writes.
 * Answers are used up in the order they were queued, one for each request, so they must be queued
 * before the send. The tests cover the body text, the request's address and headers, the off
 * switch, each kind of error, and the redirect rules with their count and time limits.
 */
#include "notify/ntfy.h"

#include <gtest/gtest.h>

#include "notify/outcome.h"
#include "notify/redirect.h"
#include "support/fakes.h"
#include "support/local_zone.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The expected header lists spell out the whole Authorization value, so a change here has to be
// made there too.
constexpr std::string_view kToken = "tk_s3cret";

// A complete, switched-on configuration that the tests copy and change. NTFYNotifyFailures is not
// set because sendNTFYNotification does not look at it: failure messages go out here regardless,
// and that setting is applied in notificationGoes.
Config enabledConfig() {
  Config cfg;
  cfg.Region = "eu-frankfurt-1";
  cfg.Shape = "shape-1";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  cfg.NTFYEnabled = true;
  cfg.NTFYServer = "https://ntfy.example";
  cfg.NTFYTopic = "alerts";
  cfg.NTFYPriority = 3;
  return cfg;
}

// One send against a scripted server, with everything a test looks at afterwards.
struct Harness {
  // Fixes the time zone, so the timestamps in the expected log lines do not depend on the machine
  // that runs the test.
  testing::LocalZone zone{"UTC0"};
  testing::FakeClock clock;
  testing::CapturingSink sink;
  // Must stay below clock and sink: members are initialized in the order they are declared, and
  // the logger is built from both.
  Logger logger{clock, sink};
  testing::ScriptedTransport transport;

  // Builds the message from the same cfg that addresses it, so a test that changes NTFYPriority
  // sees the change in the Priority header.
  Status send(const Config& cfg, bool success = true) {
    return sendNTFYNotification(cfg, outcomeMessage(cfg, success), transport, clock, logger);
  }
};

// What ntfy receives of either outcome.
TEST(NtfyBody, IsTheExactMarkdownOfEitherOutcome) {
  Config small = enabledConfig();
  small.Region = "";
  // Exactly representable in binary and so a true tie: the even digit wins and the text is "1.2",
  // not "1.3".
  small.OCPUS = 1.25f;
  small.MemoryInGbs = 6;
  struct Case {
    std::string_view name;
    Config cfg;
    bool success;
    std::string_view message;
  };
  const Case cases[] = {
      {"success", enabledConfig(), true,
       "## \xE2\x9C\x85 OCI Instance Created Successfully!\n\n**Status**: Running\n"
       "**Region**: eu-frankfurt-1\n**Shape**: shape-1\n\n**Specifications:**\n"
       "- OCPUs: 4.0\n- Memory: 24.0 GB"},
      {"failure also says Running", enabledConfig(), false,
       "## \xE2\x9D\x8C OCI Instance Creation Failed\n\n**Status**: Running\n"
       "**Region**: eu-frankfurt-1\n**Shape**: shape-1\n\n**Specifications:**\n"
       "- OCPUs: 4.0\n- Memory: 24.0 GB"},
      {"empty region, a tie and a whole number", small, true,
       "## \xE2\x9C\x85 OCI Instance Created Successfully!\n\n**Status**: Running\n"
       "**Region**: \n**Shape**: shape-1\n\n**Specifications:**\n"
       "- OCPUs: 1.2\n- Memory: 6.0 GB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ntfyBody(outcomeMessage(c.cfg, c.success)), c.message) << c.name;
  }
  // size() counts bytes, and the mark takes three of them in UTF-8: 3 for "## ", 3 for the mark
  // and 35 for the rest make 41. The failure title has 29 after its mark, which makes 35.
  EXPECT_EQ(kSuccessTitle.size(), 41u);
  EXPECT_EQ(kFailureTitle.size(), 35u);
}

// The topic comes from a settings file; it must name a topic and nothing else on the server.
TEST(SendNtfyNotification, ATopicCannotLeaveItsPath) {
  Harness h;
  Config cfg = enabledConfig();
  // Holds each character that could end a path segment or climb out of it. In the expected address
  // the dots, slashes, question mark, equals sign and hash are all percent-encoded, so the server
  // sees a single segment after its own slash.
  cfg.NTFYTopic = "../../v1/admin?x=1#f";
  h.transport.answer(200);
  ASSERT_TRUE(h.send(cfg).has_value());
  // An ASSERT, not an EXPECT, because the next line indexes the first request and must not run
  // when there is none.
  ASSERT_EQ(h.transport.requests.size(), 1u);
  EXPECT_EQ(h.transport.requests[0].url,
            "https://ntfy.example/%2E%2E%2F%2E%2E%2Fv1%2Fadmin%3Fx%3D1%23f");
}

// Each row gives the settings that vary and the exact address and header list they must produce.
// The headers are compared by position, so their order is fixed here as well as their content.
TEST(SendNtfyNotification, PostsTheMessageWithItsHeaders) {
  struct Case {
    std::string_view name;
    std::string_view server;
    std::string_view token;
    int64_t priority;
    bool success;
    std::string_view url;
    std::vector<HttpHeader> headers;
  };
  const Case cases[] = {
      {"no token, default priority",
       "https://ntfy.example",
       "",
       3,
       true,
       "https://ntfy.example/alerts",
       {{"Content-Type", "application/json"},
        {"Markdown", "yes"},
        {"Tags", "cloud,oci,success"},
        {"Priority", "3"}}},
      {"token, failure tags, plain http",
       "http://127.0.0.1:8080",
       kToken,
       5,
       false,
       "http://127.0.0.1:8080/alerts",
       {{"Content-Type", "application/json"},
        {"Markdown", "yes"},
        {"Authorization", "Bearer tk_s3cret"},
        {"Tags", "cloud,oci"},
        {"Priority", "5"}}},
      {"server ending in a slash, lowest priority",
       "https://ntfy.example/",
       "",
       1,
       true,
       "https://ntfy.example//alerts",
       {{"Content-Type", "application/json"},
        {"Markdown", "yes"},
        {"Tags", "cloud,oci,success"},
        {"Priority", "1"}}},
      {"priority above 5 sends none",
       "https://ntfy.example",
       "",
       6,
       true,
       "https://ntfy.example/alerts",
       {{"Content-Type", "application/json"}, {"Markdown", "yes"}, {"Tags", "cloud,oci,success"}}},
      {"priority 0 sends none",
       "https://ntfy.example",
       "",
       0,
       false,
       "https://ntfy.example/alerts",
       {{"Content-Type", "application/json"}, {"Markdown", "yes"}, {"Tags", "cloud,oci"}}},
  };
  for (const auto& c : cases) {
    // A new harness for each row keeps the requests and log lines of one case out of the next.
    Harness h;
    Config cfg = enabledConfig();
    cfg.NTFYServer = c.server;
    cfg.NTFYToken = c.token;
    cfg.NTFYPriority = c.priority;
    h.transport.answer(200);
    ASSERT_TRUE(h.send(cfg, c.success).has_value()) << c.name;
    ASSERT_EQ(h.transport.requests.size(), 1u) << c.name;
    const HttpRequest& sent = h.transport.requests[0];
    EXPECT_EQ(sent.method, "POST") << c.name;
    EXPECT_EQ(sent.url, c.url) << c.name;
    // Compares with the production functions, not a literal; the literal text is held by the
    // NtfyBody test above.
    EXPECT_EQ(sent.body, ntfyBody(outcomeMessage(cfg, c.success))) << c.name;
    EXPECT_EQ(sent.timeout, seconds(10)) << c.name;
    // Checks the count first, so an extra header, such as a Priority for 0 or 6, fails the case
    // and the loop below never reads past the shorter list.
    ASSERT_EQ(sent.headers.size(), c.headers.size()) << c.name;
    for (size_t i = 0; i < c.headers.size(); ++i) {
      EXPECT_EQ(sent.headers[i].name, c.headers[i].name) << c.name;
      EXPECT_EQ(sent.headers[i].value, c.headers[i].value) << c.name;
    }
    // The whole log is compared, so a second line would fail as surely as a missing one.
    EXPECT_EQ(h.sink.writes,
              std::vector<std::string>{"2025/01/31 09:42:05 NTFY notification sent successfully\n"})
        << c.name;
  }
}

TEST(SendNtfyNotification, DoesNothingWhenOffOrWithoutTopic) {
  Config off = enabledConfig();
  off.NTFYEnabled = false;
  Config noTopic = enabledConfig();
  noTopic.NTFYTopic = "";
  for (const Config& cfg : {off, noTopic}) {
    Harness h;
    // A 500 is queued so that a request sent by mistake would come back as an error; success with
    // no request recorded shows that the function returned before sending.
    h.transport.answer(500);
    EXPECT_TRUE(h.send(cfg).has_value());
    EXPECT_TRUE(h.transport.requests.empty());
    EXPECT_TRUE(h.sink.writes.empty());
  }
}

// A postscript (the heartbeat's facts) rides on the notice after a blank line, under the
// notice's own tags and priority.
TEST(SendNtfyNotification, APostscriptFollowsTheMessageAfterABlankLine) {
  const Config cfg = enabledConfig();
  Harness h;
  h.transport.answer(200);
  // Passes through the function itself because Harness::send has no way to hand over a postscript.
  ASSERT_TRUE(sendNTFYNotification(cfg, outcomeMessage(cfg, false, "**Attempts**: 3"), h.transport,
                                   h.clock, h.logger)
                  .has_value());
  ASSERT_EQ(h.transport.requests.size(), 1u);
  const HttpRequest& sent = h.transport.requests[0];
  EXPECT_EQ(sent.body, ntfyBody(outcomeMessage(cfg, false)) + "\n\n**Attempts**: 3");
  EXPECT_EQ(findHeader(sent.headers, "Tags"), "cloud,oci");
  EXPECT_EQ(findHeader(sent.headers, "Priority"), "3");
}

// Another message travels like a notification, with its own body, tags and priority; the
// settings' priority plays no part in it.
TEST(SendNtfyNotification, SendsTheGivenTitleBodyTagsAndPriority) {
  Config cfg = enabledConfig();
  cfg.NTFYToken = kToken;
  // Differs from the message's own priority of 1, so the expected header can only be met by the
  // value in the message.
  cfg.NTFYPriority = 5;
  Harness h;
  h.transport.answer(200);
  const Message message{"## title", "body text", "a,b", 1};
  ASSERT_TRUE(sendNTFYNotification(cfg, message, h.transport, h.clock, h.logger).has_value());
  ASSERT_EQ(h.transport.requests.size(), 1u);
  const HttpRequest& sent = h.transport.requests[0];
  EXPECT_EQ(sent.url, "https://ntfy.example/alerts");
  EXPECT_EQ(sent.body, "## title\n\nbody text");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "application/json"},
      {"Markdown", "yes"},
      {"Authorization", "Bearer tk_s3cret"},
      {"Tags", "a,b"},
      {"Priority", "1"}};
  ASSERT_EQ(sent.headers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sent.headers[i].name, expected[i].first);
    EXPECT_EQ(sent.headers[i].value, expected[i].second);
  }

  // The same transport is used again, so its count must stay at the one request sent above.
  cfg.NTFYEnabled = false;
  EXPECT_TRUE(sendNTFYNotification(cfg, message, h.transport, h.clock, h.logger).has_value());
  EXPECT_EQ(h.transport.requests.size(), 1u) << "off: nothing sent";
}

// The setup check's test message goes whatever NTFY_ENABLED says, the same request, and the
// check reports it itself: nothing is logged, a refusal is the same error.
TEST(PostNtfyMessage, PostsWhenOffAndLogsNothing) {
  Config cfg = enabledConfig();
  cfg.NTFYEnabled = false;
  Harness h;
  h.transport.answer(200);
  // The answers serve the two calls below in turn: the 200 for the first, the 403 for the second.
  h.transport.answer(403);
  const Message message{"## title", "body text", "a,b", 2};
  ASSERT_TRUE(postNtfyMessage(cfg, message, h.transport, h.clock).has_value());
  const Status refused = postNtfyMessage(cfg, message, h.transport, h.clock);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "ntfy server returned status 403");
  ASSERT_EQ(h.transport.requests.size(), 2u);
  EXPECT_EQ(h.transport.requests[0].body, "## title\n\nbody text");
  EXPECT_EQ(findHeader(h.transport.requests[0].headers, "Priority"), "2");
  EXPECT_TRUE(h.sink.writes.empty());
}

// Each row scripts the server, then names the full error text and the number of requests that must
// have gone out. The count tells the stages apart: 0 when the address is rejected before sending,
// 1 when the first exchange decides, 2 when a redirect was followed first.
TEST(SendNtfyNotification, ReportsEveryFailureAsAnErrorWithoutLogging) {
  struct Case {
    std::string_view name;
    std::string_view server;
    std::function<void(testing::ScriptedTransport&)> script;
    std::string_view error;
    size_t requests;
  };
  const Case cases[] = {
      {"201 is not 200", "https://ntfy.example", [](auto& t) { t.answer(201); },
       "ntfy server returned status 201", 1},
      {"204 is not 200", "https://ntfy.example", [](auto& t) { t.answer(204); },
       "ntfy server returned status 204", 1},
      {"server error", "https://ntfy.example", [](auto& t) { t.answer(500, "oops"); },
       "ntfy server returned status 500", 1},
      {"a redirect without Location is the final answer", "https://ntfy.example",
       [](auto& t) { t.answer(302); }, "ntfy server returned status 302", 1},
      {"the status of the answer after a redirect counts", "https://ntfy.example",
       [](auto& t) {
         // A Location without a host is resolved against the address just asked, so the second
         // request goes to the same server and meets the 404.
         t.answer(307, "", {{"Location", "/moved"}});
         t.answer(404);
       },
       "ntfy server returned status 404", 2},
      {"no answer", "https://ntfy.example",
       [](auto& t) { t.refuse("Post \"https://ntfy.example/alerts\": Connection refused"); },
       "failed to send ntfy notification: Post \"https://ntfy.example/alerts\": "
       "Connection refused",
       1},
      {"redirect to a scheme that is not http", "https://ntfy.example",
       [](auto& t) {
         // The first request has been sent by the time this address is rejected, so the error
         // carries the send prefix and the count is 1.
         t.answer(302, "", {{"Location", "ftp://ntfy.example/x"}});
       },
       "failed to send ntfy notification: bad redirect location: address does not begin with "
       "http:// or https://",
       1},
      {"no scheme", "ntfy.example", [](auto&) {},
       "failed to create ntfy request: address does not begin with http:// or https://", 0},
      {"no host", "https://", [](auto&) {}, "failed to create ntfy request: address has no host",
       0},
  };
  for (const auto& c : cases) {
    Harness h;
    Config cfg = enabledConfig();
    cfg.NTFYServer = c.server;
    c.script(h.transport);
    const Status sent = h.send(cfg);
    ASSERT_FALSE(sent.has_value()) << c.name;
    EXPECT_EQ(sent.error().message(), c.error) << c.name;
    EXPECT_EQ(h.transport.requests.size(), c.requests) << c.name;
    // The channel only returns the error; writing the failure line is left to postToEach, and
    // logging here too would report it twice.
    EXPECT_TRUE(h.sink.writes.empty()) << c.name;
  }
}

TEST(SendNtfyNotification, FollowsRedirectsByTheirRules) {
  Harness h;
  Config cfg = enabledConfig();
  cfg.NTFYToken = kToken;
  h.transport.answer(307, "", {{"Location", "/v1/alerts"}});
  // The lower-case name shows that the header is found whatever its case. The relative "done"
  // replaces the last segment of /v1/alerts, which gives /v1/done.
  h.transport.answer(303, "", {{"location", "done"}});
  h.transport.answer(308, "", {{"Location", "https://mirror.example/v1/done"}});
  h.transport.answer(301, "", {{"Location", "https://ntfy.example/back"}});
  h.transport.answer(200);
  ASSERT_TRUE(h.send(cfg).has_value());

  struct Hop {
    std::string_view url;
    std::string_view method;
    bool body;
    bool token;
  };
  // Every redirect, 301 to 303 included, sends the same POST again: only a 200 for the message
  // itself counts as sent.
  const Hop hops[] = {
      {"https://ntfy.example/alerts", "POST", true, true},
      {"https://ntfy.example/v1/alerts", "POST", true, true},
      {"https://ntfy.example/v1/done", "POST", true, true},
      {"https://mirror.example/v1/done", "POST", true, false},
      // Back on the first host, the token stays dropped once another host was asked.
      {"https://ntfy.example/back", "POST", true, false},
  };
  // Four redirects and the final 200 make five requests; the size must match before the loop
  // indexes both lists.
  ASSERT_EQ(h.transport.requests.size(), std::size(hops));
  for (size_t i = 0; i < std::size(hops); ++i) {
    const HttpRequest& sent = h.transport.requests[i];
    EXPECT_EQ(sent.url, hops[i].url) << i;
    EXPECT_EQ(sent.method, hops[i].method) << i;
    EXPECT_EQ(sent.body.has_value(), hops[i].body) << i;
    if (hops[i].body) {
      EXPECT_EQ(sent.body, ntfyBody(outcomeMessage(cfg, true))) << i;
    }
    EXPECT_EQ(findHeader(sent.headers, "Authorization").has_value(), hops[i].token) << i;
    // Unlike the token, the tags go along to the other host too.
    EXPECT_EQ(findHeader(sent.headers, "Tags"), "cloud,oci,success") << i;
  }
}

// Both runs end at eleven requests, the first and ten redirected ones. With 10 redirects the
// eleventh answer is the 200; with 11 it is another redirect, which is refused, and the queued 200
// is never asked for.
TEST(SendNtfyNotification, FollowsTenRedirectsButNotEleven) {
  for (const int redirects : {10, 11}) {
    Harness h;
    for (int i = 0; i < redirects; ++i) {
      h.transport.answer(302, "", {{"Location", "/hop" + std::to_string(i)}});
    }
    h.transport.answer(200);
    const Status sent = h.send(enabledConfig());
    if (redirects == 10) {
      EXPECT_TRUE(sent.has_value());
      EXPECT_EQ(h.transport.requests.size(), 11u);
    } else {
      ASSERT_FALSE(sent.has_value());
      EXPECT_EQ(sent.error().message(),
                "failed to send ntfy notification: stopped after 10 redirects");
      EXPECT_EQ(h.transport.requests.size(), 11u);
    }
  }
}

TEST(SendNtfyNotification, RedirectsShareTheTenSeconds) {
  Harness h;
  // Moves the fake clock during each send, as a slow server would. The sends end at 4.5, 9 and
  // 13.5 seconds, leaving 5.5 seconds, then 1 second, then less than nothing, so the third
  // redirect is not followed.
  h.transport.onSend = [&h](const HttpRequest&) { h.clock.advance(milliseconds(4500)); };
  for (int i = 0; i < 3; ++i) h.transport.answer(307, "", {{"Location", "/again"}});
  const Status sent = h.send(enabledConfig());
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message(),
            "failed to send ntfy notification: the 10-second limit ran out while following "
            "redirects");
  ASSERT_EQ(h.transport.requests.size(), 3u);
  // Each request is given only what remains of the limit, not a fresh ten seconds.
  EXPECT_EQ(h.transport.requests[0].timeout, seconds(10));
  EXPECT_EQ(h.transport.requests[1].timeout, milliseconds(5500));
  EXPECT_EQ(h.transport.requests[2].timeout, milliseconds(1000));
}

}  // namespace
}  // namespace oci
