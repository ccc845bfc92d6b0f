// The production Services, as both programs' main make them: the system clock, sleeper and
// pseudo-random source, the log on `logSink`, the process environment, the home folder, the
// curl transport, the region directory (metadata from ~/.oci/regions-config.json or
// OCI_REGION_METADATA) and the instance-principal session; and, for as long as it lives, SIGPIPE
// ignored, so that a reader of the log that goes away costs lines, never the process. One per
// process; what it lends out lives as long as it does.
#pragma once

#include "base/environment.h"
#include "base/home_directory.h"
#include "base/logger.h"
#include "base/system.h"
#include "credentials/instance_principals.h"
#include "http/curl_transport.h"
#include "oci/regions.h"
#include "oci/services.h"

namespace oci {

class SystemServices {
 public:
  explicit SystemServices(LogSink& logSink);
  SystemServices(const SystemServices&) = delete;
  SystemServices& operator=(const SystemServices&) = delete;

  Services& services() { return services_; }

 private:
  // In this order: each one made after what it borrows, and ended before it.
  BrokenPipeIgnored brokenPipe_;
  SystemClock clock_;
  SystemSleeper sleeper_;
  SystemRandom random_;
  Logger logger_;
  SystemEnvironment environment_;
  HomeDirectory home_;
  CurlTransport transport_;
  RegionDirectory regions_;
  InstancePrincipalSession instancePrincipals_;
  PrivateKeyCache keys_;
  Services services_;
};

}  // namespace oci
