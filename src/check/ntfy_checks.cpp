#include "check/ntfy_checks.h"

#include "base/format.h"
#include "base/json_body.h"
#include "http/user_info.h"
#include "notify/ntfy.h"

namespace oci {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr std::string_view kTestMessageFormat =
    "## oci-launcher-check\n\nA test message: oci-launcher will report here.\n\n"
    "**Region**: %s\n**Shape**: %s";

// Whether an answer body says {"healthy": true}.
bool healthy(const std::string& body) {
  auto parsed = parseJsonBody(body);
  if (!parsed || !parsed->is_object()) return false;
  const auto member = parsed->find("healthy");
  return member != parsed->end() && member->is_boolean() && member->get<bool>();
}

std::string healthUrl(const Config& cfg) {
  std::string server = cfg.NTFYServer;
  while (server.ends_with('/')) server.pop_back();
  return server + std::string(kNtfyHealthPath);
}

void checkHealth(CheckState& state, const std::string& shown) {
  HttpRequest request{"GET", healthUrl(state.settings), {}, std::nullopt, kNtfyHealthTimeLimit};
  if (!state.settings.NTFYToken.empty()) {
    request.headers.push_back({"Authorization", "Bearer " + state.settings.NTFYToken});
  }
  const auto started = state.services.clock.steadyNow();
  const auto answer = state.services.transport.send(request);
  const auto took = duration_cast<milliseconds>(state.services.clock.steadyNow() - started);
  if (!answer) {
    state.report.fail("ntfy", format("%s: no answer: %v", {shown, answer.error()}),
                      "check NTFY_SERVER (with https://) and the proxy");
    return;
  }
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

std::string ntfyTestMessage(const Config& cfg) {
  return format(kTestMessageFormat, {cfg.Region, cfg.Shape});
}

void checkNtfy(CheckState& state, bool sendTestMessage) {
  const Config& cfg = state.settings;
  if (!cfg.NTFYEnabled) {
    state.report.ok("ntfy", "off (NTFY_ENABLED is not true): the launcher sends no notification");
    return;
  }
  if (cfg.NTFYTopic.empty()) {
    state.report.warn("ntfy", "NTFY_ENABLED is true but NTFY_TOPIC is empty: nothing will be sent",
                      "set NTFY_TOPIC to the topic you subscribed to");
    return;
  }
  const std::string shown = withoutUserInfo(cfg.NTFYServer);
  checkHealth(state, shown);
  if (!sendTestMessage) return;
  if (auto posted = deliverNtfyMessage(cfg, {ntfyTestMessage(cfg), kNtfyTestTags, cfg.NTFYPriority},
                                       state.services.transport, state.services.clock);
      !posted) {
    state.report.fail("test notification", posted.error().message(),
                      "check NTFY_SERVER, NTFY_TOPIC and NTFY_TOKEN (a protected topic needs a "
                      "token that may write to it)");
    return;
  }
  state.report.ok(
      "test notification",
      format("sent to topic %s on %s; it should show on your phone now", {cfg.NTFYTopic, shown}));
}

}  // namespace oci
