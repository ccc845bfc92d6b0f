// Region metadata: the input is three sections split at "%%" lines, the regions-config.json
// file (an array), the OCI_REGION_METADATA variable (one object) and the region asked for, as a
// client asks the directory for its host. Every region gives a host for each service.
#include "oci/regions.h"

#include <cstdint>
#include <string>

#include "support.h"
#include "support/fake_environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  const auto parts = fuzz::sections(fuzz::asText(data, size));
  const std::string file(parts[0]);
  testing::FakeEnvironment environment;
  if (parts.size() > 1) environment.set("OCI_REGION_METADATA", parts[1]);
  const std::string region(parts.size() > 2 ? parts[2] : "us-ashburn-1");
  int fileReads = 0;
  RegionDirectory regions(environment, [&] {
    ++fileReads;
    return Result<std::string>(file);
  });
  for (const auto& [service, label] :
       {std::pair{Service::kIdentity, "identity."}, std::pair{Service::kCompute, "iaas."},
        std::pair{Service::kAuth, "auth."}}) {
    const std::string host = regions.host(service, region);
    fuzz::check(host.starts_with(label), "a host starts with its service's label");
    fuzz::check(host.size() > std::string_view(label).size(), "a host names a region");
  }
  fuzz::check(fileReads <= 1, "the metadata file is read at most once");
  return 0;
}
