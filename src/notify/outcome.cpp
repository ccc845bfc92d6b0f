/*
 * Turns the result of an attempt into a log line and, when the settings allow it, a Message for
 * the notifiers. Both handlers go through report, which differs between them only in its line, the
 * success flag and the postscript.
 */
#include "notify/outcome.h"

#include "base/format.h"
#include "notify/channels.h"

namespace oci {
namespace {

void report(std::string_view line, const Config& cfg, bool success, const Notifiers& notifiers,
            Logger& logger, std::string_view postscript) {
  // Written before the settings are consulted, so the outcome is in the log even when no
  // notification goes out.
  logger.println({line});
  if (notificationGoes(cfg, success)) {
    postToEach(notifiers, outcomeMessage(cfg, success, postscript), logger);
  }
}

}  // namespace

Message outcomeMessage(const Config& cfg, bool success, std::string_view postscript) {
  const std::string ocpus = formatOneDecimal(cfg.OCPUS);
  const std::string memory = formatOneDecimal(cfg.MemoryInGbs);
  std::string body =
      format(kOutcomeBodyFormat, {kOutcomeStatus, cfg.Region, cfg.Shape, ocpus, memory});
  if (!postscript.empty()) {
    body += kPostscriptSeparator;
    body += postscript;
  }
  // The tags are views of constants that last as long as the program, so they stay valid after the
  // Message is returned.
  return {std::string(success ? kSuccessTitle : kFailureTitle), std::move(body),
          success ? kSuccessTags : kFailureTags, cfg.NTFYPriority};
}

bool notificationGoes(const Config& cfg, bool success) {
  return notificationsOn(cfg) && (success || cfg.NTFYNotifyFailures);
}

void handleSuccess(const Config& cfg, const Notifiers& notifiers, Logger& logger) {
  report(kInstanceCreatedText, cfg, true, notifiers, logger, {});
}

void handleFailure(const Config& cfg, const Notifiers& notifiers, Logger& logger,
                   std::string_view postscript) {
  report(kInstanceNotCreatedText, cfg, false, notifiers, logger, postscript);
}

}  // namespace oci
