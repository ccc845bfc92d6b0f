// How an attempt tells the user of its two notified outcomes (an instance created, every domain
// full): beside its cloud operations (cloud_operations.h), as run() (attempt.h) sees it. The
// live reporter calls handleSuccess or handleFailure (notify/outcome.h) with the channels the
// settings turn on (notify/channels.h); tests script it.
#pragma once

#include <functional>
#include <string>

#include "notify/notifier.h"
#include "oci/services.h"
#include "settings/config.h"

namespace oci {

class OutcomeReporter {
 public:
  virtual ~OutcomeReporter() = default;

  // Writes the outcome's line ("Instance created" when `created`, else "Failed to create
  // instance") and notifies; never fails.
  virtual void report(const Config& settings, bool created) = 0;

  // Posts `message` (the follow-up of a launch, follow_launch.h) on every channel the settings
  // turn on; never fails.
  virtual void notify(const Config& settings, const Message& message) = 0;
};

// Asked with the attempt's settings when its failure notice is about to be posted (after every
// domain was full, and only when notificationGoes says the notice goes, notify/outcome.h): the
// text to add after the notice's own body, or "" for none. The heartbeat (heartbeat.h) answers
// with its facts when one is due.
using FailureNoticePostscript = std::function<std::string(const Config& settings)>;

// The live reporter: the settings' channels, through `services`' transport, clock and logger;
// the failure notice followed by `postscript`'s answer when one is given.
class NotifyingReporter final : public OutcomeReporter {
 public:
  // `services` must outlive the reporter.
  NotifyingReporter(Services& services, FailureNoticePostscript postscript);

  void report(const Config& settings, bool created) override;
  void notify(const Config& settings, const Message& message) override;

 private:
  Services& services_;
  FailureNoticePostscript postscript_;
};

}  // namespace oci
