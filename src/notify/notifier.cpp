#include "notify/notifier.h"

namespace oci {

void postToEach(const Notifiers& notifiers, const Message& message, Logger& logger) {
  for (const auto& notifier : notifiers) {
    if (const Status posted = notifier->post(message); !posted) {
      logger.printf(notifier->failureFormat(), {posted.error()});
    }
  }
}

}  // namespace oci
