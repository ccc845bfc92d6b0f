// oci-launcher-check: tells a user, before the launcher is left running for weeks, what it will
// meet in this folder. It loads what an attempt loads, the same way (prepare_attempt.h: the
// settings, the credentials, both clients), and then asks the cloud only read-only questions:
// it launches nothing and changes nothing. Each check writes one line (report.h); a check that
// fails stops only the checks that depend on it:
//
//   settings                        everything else
//   key file, credentials, key      region and network, the cloud checks
//   trust anchors, a host unreached the cloud checks
//   authentication                  domains, subnet, image and shape, boot volume, census
//
// The notification checks (ntfy, then the chat channels) and, with OCI_ALWAYS_FREE_ONLY, the size
// against the Always Free allowance need only the settings; what already uses the allowance comes
// with the census, and the request rate of -t reads the domains when listed.
#pragma once

#include <cstdint>

#include "base/logger.h"
#include "oci/services.h"

namespace oci {

struct CheckOptions {
  bool sendTestNotification = false;  // --notify
  int64_t minutes = 0;                // -t: the request rate of that period; 0 says nothing
};

// Runs every check in order, writing each line to `out`. True when none failed.
bool runSetupCheck(Services& services, const CheckOptions& options, LogSink& out);

}  // namespace oci
