/*
 * Wires the process-wide services to one another; the lambda captures `this`, so the regions
 * config is read only when it is called.
 */
#include "launcher/system_services.h"

namespace oci {

SystemServices::SystemServices(LogSink& logSink)
    : logger_(clock_, logSink),
      transport_(environment_),
      regions_(environment_,
               [this] { return readRegionsConfigFile(homeFolder(home_, environment_)); }),
      services_{clock_,     sleeper_,     random_,
                logger_,    environment_, home_,
                transport_, regions_,     instancePrincipals_,
                keys_} {}

}  // namespace oci
