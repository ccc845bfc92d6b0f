// The census over 1,000 instances of the tenancy: a mix of shapes and states, once with room
// left (MaxInstances above the count: the usual case, nothing written) and once at the limit
// (the message lists every counted instance).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "launcher/census.h"

namespace oci {
namespace {

std::vector<Instance> instances(int count) {
  constexpr const char* kShapes[] = {"VM.Standard.A1.Flex", "VM.Standard.E2.1.Micro"};
  constexpr const char* kStates[] = {"RUNNING", "STOPPED", "TERMINATED", "PROVISIONING"};
  std::vector<Instance> all;
  for (int i = 0; i < count; ++i) {
    all.push_back({kShapes[i % 2], kStates[(i / 2) % 4], "instance-20250131-" + std::to_string(i)});
  }
  return all;
}

void Census(benchmark::State& state) {
  const std::vector<Instance> all = instances(1000);
  Config cfg;
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.UserID = "ocid1.user.oc1..aaaaaaaabenchuser";
  cfg.MaxInstances = state.range(0);
  for (auto _ : state) {
    std::string census = checkExistingInstances(cfg, all);
    benchmark::DoNotOptimize(census.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// 375 of the 1,000 count: 1000 leaves room, 1 is at the limit.
BENCHMARK(Census)->ArgName("max")->Arg(1000)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace oci
