// The process-wide collaborators of every cloud call: made once per attempt from what lives as
// long as the process (launcher/process.h), lent to the clients and to instance-principal
// credentials.
#pragma once

#include "base/clock.h"
#include "base/environment.h"
#include "base/logger.h"
#include "http/http.h"
#include "oci/regions.h"

namespace oci {

class InstancePrincipalSession;

struct CloudContext {
  HttpTransport& transport;
  RegionDirectory& regions;
  const Environment& environment;
  const Clock& clock;
  Sleeper& sleeper;  // retry waits
  Random& random;    // the random part of retry waits
  // What instance-principal credentials keep between attempts; used only when the OCI
  // configuration file asks for them.
  InstancePrincipalSession& instancePrincipals;
  Logger* debugLog;  // one line per request when OCI_LAUNCHER_DEBUG asks for it; may be null
};

}  // namespace oci
