/*
 * Checks the ntfy channel step by step and writes each result as a report line. checkNtfy drives
 * the order: is the channel on, is a topic set, can the address be posted to, does the health
 * endpoint answer, and, when asked, does a test message go through. A disabled channel, an empty
 * topic or an unusable address ends the run early, while a failed health check does not. The
 * settings must already be loaded into state.settings, and network calls go through the transport
 * and clock of state.services.
 */
#include "check/ntfy_checks.h"

#include "base/format.h"
#include "base/json_body.h"
#include "http/user_info.h"
#include "notify/channels.h"
#include "notify/ntfy.h"
#include "notify/redirect.h"

namespace oci {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr std::string_view kTestMessageTitle = "## oci-launcher-check";
constexpr std::string_view kTestMessageFormat =
    "A test message: oci-launcher will report here.\n\n**Region**: %s\n**Shape**: %s";

// Whether an answer body says {"healthy": true}.
bool healthy(const std::string& body) {
  // A body that is not JSON, is not an object, lacks the member or holds it as another type, such
  // as the string "true", counts as unhealthy. The type test comes before get<bool>, so the
  // conversion only runs on a real boolean.
  auto parsed = parseJsonBody(body);
  if (!parsed || !parsed->is_object()) return false;
  const auto member = parsed->find("healthy");
  return member != parsed->end() && member->is_boolean() && member->get<bool>();
}

// The health endpoint of the server the launcher posts to; a trailing "/" of the setting (which
// the launcher keeps, and warned about) does not move the server's own endpoint.
std::string healthUrl(const Config& cfg) {
  std::string server = cfg.NTFYServer;
  while (server.ends_with('/')) server.pop_back();
  return server + std::string(kNtfyHealthPath);
}

// NTFY_SERVER as the advice writes it back: with a scheme, without trailing slashes.
std::string repairedServer(std::string_view server) {
  std::string fixed(server);
  while (fixed.ends_with('/')) fixed.pop_back();
  if (fixed.find("://") == std::string::npos) fixed = "https://" + fixed;
  return fixed;
}

// False when the launcher could not post to the address it builds from the settings.
bool checkAddress(CheckState& state, const std::string& shown) {
  const Config& cfg = state.settings;
  const std::string url = ntfyTopicUrl(cfg);
  // The origin is only parsed to see whether it can be; its value is not used when that succeeds.
  if (const auto origin = httpOrigin(url); !origin) {
    // Only the kNotHttpUrlText error gets a ready-made value to paste, since that is the case
    // repairedServer can mend by adding a scheme. Other errors get general advice.
    state.report.fail(
        "ntfy",
        format("NTFY_SERVER=%s: the launcher cannot post there (%v)", {shown, origin.error()}),
        origin.error().message() == kNotHttpUrlText
            ? format("set NTFY_SERVER=%s", {withoutUserInfo(repairedServer(cfg.NTFYServer))})
            : std::string("set NTFY_SERVER to the server's base URL, as "
                          "https://ntfy.sh"));
    return false;
  }
  // This is a warning and not a stop, so the function still returns true. healthUrl drops the
  // slashes, so the health check can report ok while posts go to the doubled path; this line is
  // what tells the user.
  if (cfg.NTFYServer.ends_with('/')) {
    state.report.warn(
        "ntfy",
        format("NTFY_SERVER ends in \"/\": the launcher posts to %s, a path with "
               "two slashes that is not the topic %s",
               {withoutUserInfo(url), cfg.NTFYTopic}),
        format("set NTFY_SERVER=%s", {withoutUserInfo(repairedServer(cfg.NTFYServer))}));
  }
  return true;
}

// Any HTTP answer counts as reached; it is then judged by status and body together. The result
// goes to the report only, so the caller cannot branch on it.
void checkHealth(CheckState& state, const std::string& shown) {
  HttpRequest request{"GET", healthUrl(state.settings), {}, std::nullopt, kNtfyHealthTimeLimit};
  // Without a token the header is left out altogether, as an empty one would send a bare "Bearer
  // ".
  if (!state.settings.NTFYToken.empty()) {
    request.headers.push_back({"Authorization", "Bearer " + state.settings.NTFYToken});
  }
  // The steady clock keeps a wall-clock adjustment during the request from distorting the time
  // shown.
  const auto started = state.services.clock.steadyNow();
  const auto answer =
      exchangeWithNtfy(std::move(request), state.services.transport, state.services.clock);
  const auto took = duration_cast<milliseconds>(state.services.clock.steadyNow() - started);
  if (!answer) {
    state.report.fail("ntfy", format("%s: no answer: %v", {shown, answer.error()}),
                      "check NTFY_SERVER and the proxy");
    return;
  }
  // Status 200 alone is not enough: a web server that is not ntfy may answer 200 with an ordinary
  // page.
  if (answer->statusCode == 200 && healthy(answer->body)) {
    state.report.ok("ntfy",
                    format("%s is healthy (answered in %d ms)", {shown, int64_t(took.count())}));
    return;
  }
  state.report.fail("ntfy",
                    format("%s answered %s to GET %s, not {\"healthy\":true}",
                           {shown, answer->statusText, kNtfyHealthPath}),
                    "NTFY_SERVER must be the base URL of an ntfy server, as https://ntfy.sh");
}

}  // namespace

// The format takes the region first and the shape second, so the order of the arguments must
// follow kTestMessageFormat.
Message ntfyTestMessage(const Config& cfg) {
  return {std::string(kTestMessageTitle), format(kTestMessageFormat, {cfg.Region, cfg.Shape}),
          kNtfyTestTags, cfg.NTFYPriority};
}

void checkNtfy(CheckState& state, bool sendTestMessage) {
  const Config& cfg = state.settings;
  if (!cfg.NTFYEnabled) {
    state.report.ok("ntfy", "off (NTFY_ENABLED is not true): the launcher sends no notification");
    // Another channel takes the test message then; the line above says enough of ntfy.
    if (sendTestMessage && !notificationsOn(cfg)) {
      state.report.warn("test notification",
                        "not sent: notifications are off (NTFY_ENABLED is not true)",
                        "set NTFY_ENABLED=true and NTFY_TOPIC to your topic, then run "
                        "oci-launcher-check --notify again");
    }
    return;
  }
  // Without a topic there is no address to build, so this comes before checkAddress.
  if (cfg.NTFYTopic.empty()) {
    state.report.fail("ntfy",
                      "NTFY_ENABLED is true but NTFY_TOPIC is empty: the launcher sends nothing",
                      "set NTFY_TOPIC to the topic you subscribed to, or NTFY_ENABLED=false");
    return;
  }
  const std::string shown = withoutUserInfo(cfg.NTFYServer);
  // An unusable address would make both the health request and the test message fail for the same
  // reason, so one line is enough.
  if (!checkAddress(state, shown)) return;
  // Its outcome does not hold back the test message, so a run with sendTestMessage can show both
  // results.
  checkHealth(state, shown);
  if (!sendTestMessage) return;
  if (auto posted = postNtfyMessage(cfg, ntfyTestMessage(cfg), state.services.transport,
                                    state.services.clock);
      !posted) {
    state.report.fail("test notification", posted.error().message(),
                      "check NTFY_SERVER, NTFY_TOPIC and NTFY_TOKEN (a protected topic needs a "
                      "token that may write to it)");
    return;
  }
  state.report.ok("test notification", format("sent to topic %s at %s; it should show on your "
                                              "phone now",
                                              {cfg.NTFYTopic, withoutUserInfo(ntfyTopicUrl(cfg))}));
}

}  // namespace oci
