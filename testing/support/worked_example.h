// The settings of the launch body's worked example, shared by the tests of the body and of the
// launch call that sends it.
#pragma once

#include "settings/settings.h"

namespace oci::testing {

inline Settings workedExample() {
  Settings cfg;
  cfg.tenancyId = "tenancy-1";
  cfg.subnetId = "subnet-1";
  cfg.imageId = "image-1";
  cfg.shape = "shape-1";
  cfg.ocpus = 4;
  cfg.memoryInGbs = 24;
  cfg.sshPublicKey = "key-1";
  cfg.bootVolumeSizeInGbs = 100;
  return cfg;
}

}  // namespace oci::testing
