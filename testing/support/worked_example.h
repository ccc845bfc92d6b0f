// The settings of the launch body's worked example, shared by the tests of the body and of the
// launch call that sends it.
#pragma once

#include "settings/config.h"

namespace oci::testing {

inline Config workedExample() {
  Config cfg;
  cfg.TenancyID = "tenancy-1";
  cfg.SubnetID = "subnet-1";
  cfg.ImageID = "image-1";
  cfg.Shape = "shape-1";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  cfg.SSHPublicKey = "key-1";
  cfg.BootVolumeSizeInGbs = 100;
  return cfg;
}

}  // namespace oci::testing
