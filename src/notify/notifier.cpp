#include "notify/notifier.h"

#include <cmath>
#include <cstdio>

namespace oci {

void postToEach(const Notifiers& notifiers, const Message& message, Logger& logger) {
  for (const auto& notifier : notifiers) {
    if (const Status posted = notifier->post(message); !posted) {
      logger.printf(notifier->failureFormat(), {posted.error()});
    }
  }
}

std::string formatOneDecimal(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Widening to double is exact, and glibc prints the exact binary value rounded half to even,
  // so a float that is exactly a tie (1.25) goes to the even digit.
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace oci
