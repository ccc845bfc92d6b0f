// The two outcomes of an attempt that the user is told about: an instance was created, or every
// availability domain was out of capacity. Each handler writes its line and then posts the
// notification (ntfy.h). A notification that fails is logged and otherwise ignored: the
// handlers always return normally and never change what the attempt decided.
#pragma once

#include <string_view>

#include "base/clock.h"
#include "base/logger.h"
#include "http/http.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kInstanceCreatedText = "Instance created";
inline constexpr std::string_view kInstanceNotCreatedText = "Failed to create instance";
inline constexpr std::string_view kNotificationFailedFormat =
    "Failed to send NTFY notification: %v";

// println "Instance created", then the success notification; its error, if any, as the
// printf-style line kNotificationFailedFormat.
void handleSuccess(const Config& cfg, HttpTransport& transport, const Clock& clock, Logger& logger);

// The same with "Failed to create instance" and the failure notification, `postscript` after
// its message (sendNTFYNotification).
void handleFailure(const Config& cfg, HttpTransport& transport, const Clock& clock, Logger& logger,
                   std::string_view postscript = {});

}  // namespace oci
