// Building the body of a launch request from the settings, as every launch does: the display
// name from the clock and the JSON of launchDetailsJson, with an SSH key and every optional
// member of a typical Flex shape.
#include <benchmark/benchmark.h>

#include <chrono>

#include "cloud/launch_details.h"

namespace oci {
namespace {

Config typicalSettings() {
  Config cfg;
  cfg.Region = "eu-frankfurt-1";
  cfg.TenancyID = "ocid1.tenancy.oc1..aaaaaaaaexampletenancyexampletenancyexampletenancyexample";
  cfg.SubnetID = "ocid1.subnet.oc1.eu-frankfurt-1.aaaaaaaaexamplesubnetexamplesubnetexamplesubnet";
  cfg.ImageID =
      "ocid1.image.oc1.eu-frankfurt-1.aaaaaaaaexampleimageexampleimageexampleimageexample";
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 4;
  cfg.MemoryInGbs = 24;
  cfg.BootVolumeSizeInGbs = 100;
  cfg.SSHPublicKey =
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIExampleExampleExampleExampleExampleExample user@laptop";
  return cfg;
}

void BuildLaunchBody(benchmark::State& state) {
  const Config cfg = typicalSettings();
  const auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    auto body = launchDetailsJson(cfg, "Uocm:EU-FRANKFURT-1-AD-1", instanceDisplayName(now));
    if (!body) {
      state.SkipWithError(body.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(body->data());
  }
}

BENCHMARK(BuildLaunchBody)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oci
