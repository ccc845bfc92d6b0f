// What lives as long as the process, in one visible place: made once in main and lent to the
// schedule and to every attempt. Nothing of an attempt is kept here.
#pragma once

#include "base/clock.h"
#include "base/environment.h"
#include "base/home_directory.h"
#include "base/logger.h"
#include "credentials/instance_principals.h"
#include "http/http.h"
#include "oci/regions.h"

namespace oci {

struct Process {
  const Clock& clock;
  Sleeper& sleeper;
  Random& random;            // pauses, retry waits, retry tokens
  Logger& logger;            // the one log, on standard error
  Environment& environment;  // .env adds to it; later attempts see what earlier ones added
  HomeDirectory& home;       // looked up once, outcome kept
  HttpTransport& transport;  // the one connection pool of the cloud calls and the notification
  RegionDirectory& regions;  // regions learnt from metadata stay known
  InstancePrincipalSession& instancePrincipals;  // a security token lasts across attempts
};

}  // namespace oci
