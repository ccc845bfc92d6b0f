/*
 * Turns an attempt's outcome, or a separate message, into posts on the channels that the settings
 * turn on. The channels are built anew in each call, so a change in the settings passed takes
 * effect at once.
 */
#include "launcher/outcome_reporter.h"

#include "notify/channels.h"
#include "notify/outcome.h"

namespace oci {

// `postscript` may be empty; report() tests it before calling.
NotifyingReporter::NotifyingReporter(Services& services, FailureNoticePostscript postscript)
    : services_(services), postscript_(std::move(postscript)) {}

void NotifyingReporter::report(const Config& settings, bool created) {
  const Notifiers notifiers = notifiersFor(settings, services_.transport, services_.clock,
                                           services_.sleeper, services_.logger);
  if (created) {
    // Returning here keeps the postscript out of success notices and leaves it unasked.
    handleSuccess(settings, notifiers, services_.logger);
    return;
  }
  // Asked only for a notice that goes, so that what it answers reaches the user.
  const std::string postscript =
      postscript_ && notificationGoes(settings, false) ? postscript_(settings) : std::string();
  handleFailure(settings, notifiers, services_.logger, postscript);
}

void NotifyingReporter::notify(const Config& settings, const Message& message) {
  const Notifiers notifiers = notifiersFor(settings, services_.transport, services_.clock,
                                           services_.sleeper, services_.logger);
  postToEach(notifiers, message, services_.logger);
}

}  // namespace oci
