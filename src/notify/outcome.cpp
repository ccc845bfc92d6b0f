#include "notify/outcome.h"

#include "notify/ntfy.h"

namespace oci {
namespace {

void report(std::string_view line, const Config& cfg, bool success, HttpTransport& transport,
            const Clock& clock, Logger& logger) {
  logger.println({line});
  const Status sent = sendNTFYNotification(cfg, success, transport, clock, logger);
  if (!sent) logger.printf(kNotificationFailedFormat, {sent.error()});
}

}  // namespace

void handleSuccess(const Config& cfg, HttpTransport& transport, const Clock& clock,
                   Logger& logger) {
  report(kInstanceCreatedText, cfg, true, transport, clock, logger);
}

void handleFailure(const Config& cfg, HttpTransport& transport, const Clock& clock,
                   Logger& logger) {
  report(kInstanceNotCreatedText, cfg, false, transport, clock, logger);
}

}  // namespace oci
