// What lives as long as the process, in one visible place: made once in main and lent by
// reference to the schedule, to every attempt, and to the credentials and cloud clients an
// attempt builds. Nothing of an attempt is kept here; nothing else is process-wide.
#pragma once

#include "base/clock.h"
#include "base/environment.h"
#include "base/home_directory.h"
#include "base/logger.h"
#include "http/http.h"
#include "keys/private_key_cache.h"
#include "oci/regions.h"

namespace oci {

// credentials/instance_principals.h, a layer above: only held by reference here.
class InstancePrincipalSession;

struct Services {
  const Clock& clock;
  Sleeper& sleeper;          // pauses and retry waits
  Random& random;            // pauses, retry waits, retry tokens
  Logger& logger;            // the one log, on standard error
  Environment& environment;  // .env adds to it; later attempts see what earlier ones added
  HomeDirectory& home;       // looked up once, outcome kept
  HttpTransport& transport;  // the one connection pool of the cloud calls and the notification
  RegionDirectory& regions;  // regions learnt from metadata stay known
  // What instance-principal credentials keep between attempts: a security token serves one
  // attempt after another until it nears its expiry. Used only when the OCI configuration file
  // asks for instance principals.
  InstancePrincipalSession& instancePrincipals;
  // The API key as last parsed (the settings' or the configuration chain's): a key file whose
  // bytes have not changed since is not parsed, nor its key set up for signing, again.
  PrivateKeyCache& keys;
};

// The log for one line per request sent, when OCI_LAUNCHER_DEBUG asks for it (debug_switch.h);
// null otherwise. Read anew at each call, so a .env applied by now counts.
Logger* requestLog(const Services& services);

}  // namespace oci
