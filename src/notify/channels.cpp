#include "notify/channels.h"

#include "notify/ntfy.h"

namespace oci {

bool notificationsOn(const Config& cfg) {
  return cfg.NTFYEnabled && !cfg.NTFYTopic.empty();
}

Notifiers notifiersFor(const Config& cfg, HttpTransport& transport, const Clock& clock,
                       Logger& logger) {
  Notifiers notifiers;
  if (notificationsOn(cfg)) {
    notifiers.push_back(std::make_unique<NtfyNotifier>(cfg, transport, clock, logger));
  }
  return notifiers;
}

}  // namespace oci
