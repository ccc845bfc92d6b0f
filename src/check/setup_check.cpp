/*
 * Runs the checks one after another on one shared CheckState, which also gives them the report
 * they write to, and turns that report into a single verdict.
 */
#include "check/setup_check.h"

#include "check/chat_checks.h"
#include "check/cloud_checks.h"
#include "check/credential_checks.h"
#include "check/free_allowance_checks.h"
#include "check/network_checks.h"
#include "check/ntfy_checks.h"
#include "check/rate_checks.h"
#include "check/settings_checks.h"

namespace oci {

bool runSetupCheck(Services& services, const CheckOptions& options, LogSink& out) {
  Report report(out);
  CheckState state{.services = services, .report = report, .startedAt = services.clock.steadyNow()};
  if (!checkSettings(state)) return false;
  checkSshKey(state);
  checkDomainList(state);
  checkAlwaysFreeSize(state);
  // The && chain keeps the cloud reads behind both checks before them; the rate and notification
  // checks below run either way.
  if (checkKeyAndCredentials(state) && checkRegionAndNetwork(state)) checkCloud(state);
  checkRequestRate(state, options.minutes);
  checkNtfy(state, options.sendTestNotification);
  checkChatChannels(state, options.sendTestNotification);
  return !report.anyFailed();
}

}  // namespace oci
