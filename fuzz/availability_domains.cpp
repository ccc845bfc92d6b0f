// ListAvailabilityDomains' answer: the input is what the Identity service answers (a body, or a
// head and a body; answerOf in support.h), decoded by the real operation on a client whose
// transport plays it back.
#include <cstdint>

#include "cloud/identity.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  fuzz::FakeCloud cloud;
  fuzz::scriptAnswers(cloud.transport, fuzz::asText(data, size));
  const auto client = cloud.client(Service::kIdentity);
  const auto names = ListAvailabilityDomains(*client, "ocid1.tenancy.oc1..aaaaaaaafuzz");
  if (!names) {
    fuzz::check(names.error().message().starts_with("failed to list availability domains: "),
                "an error names the operation");
    return 0;
  }
  // Every name is one launch: none empty, none twice, no more than a region has.
  fuzz::check(names->size() <= kMostDomainsOfARegion, "at most a region's domains");
  for (size_t i = 0; i < names->size(); ++i) {
    fuzz::check(!(*names)[i].empty(), "no empty name");
    for (size_t j = 0; j < i; ++j) fuzz::check((*names)[i] != (*names)[j], "no name twice");
  }
  return 0;
}
