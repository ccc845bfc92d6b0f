// Resolving the host of a service from the region value of the settings, as every client of an
// attempt does: a region identifier and a short key from the built-in table, and a region the
// table lacks (after the metadata file and variable have been read once and taught nothing).
#include <benchmark/benchmark.h>

#include "oci/regions.h"
#include "support/fake_environment.h"

namespace oci {
namespace {

void resolve(benchmark::State& state, std::string_view region) {
  const testing::FakeEnvironment environment;
  RegionDirectory regions(environment, [] { return Result<std::string>("[]"); });
  for (auto _ : state) {
    std::string host = regions.host(Service::kCompute, region);
    benchmark::DoNotOptimize(host.data());
  }
}

void ResolveRegionIdentifier(benchmark::State& state) {
  resolve(state, "eu-frankfurt-1");
}

void ResolveRegionShortKey(benchmark::State& state) {
  resolve(state, "FRA");
}

void ResolveUnknownRegion(benchmark::State& state) {
  resolve(state, "xx-nowhere-1");
}

BENCHMARK(ResolveRegionIdentifier);
BENCHMARK(ResolveRegionShortKey);
BENCHMARK(ResolveUnknownRegion);

}  // namespace
}  // namespace oci
