#include "oci/services.h"

#include "settings/debug_switch.h"

namespace oci {

Logger* requestLog(const Services& services) {
  return debugWanted(services.environment) ? &services.logger : nullptr;
}

}  // namespace oci
