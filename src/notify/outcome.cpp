#include "notify/outcome.h"

#include "notify/ntfy.h"

namespace oci {
namespace {

void report(std::string_view line, const Config& cfg, bool success, HttpTransport& transport,
            const Clock& clock, Logger& logger, std::string_view postscript) {
  logger.println({line});
  const Status sent = sendNTFYNotification(cfg, success, transport, clock, logger, postscript);
  if (!sent) logger.printf(kNotificationFailedFormat, {sent.error()});
}

}  // namespace

void handleSuccess(const Config& cfg, HttpTransport& transport, const Clock& clock,
                   Logger& logger) {
  report(kInstanceCreatedText, cfg, true, transport, clock, logger, {});
}

void handleFailure(const Config& cfg, HttpTransport& transport, const Clock& clock, Logger& logger,
                   std::string_view postscript) {
  report(kInstanceNotCreatedText, cfg, false, transport, clock, logger, postscript);
}

}  // namespace oci
