// ListInstances' pages: the input is one answer per page (sections split at "%%" lines; a page
// asks for the next with an "opc-next-page" header), decoded by the real operation.
#include <cstdint>

#include "cloud/answer_decoder.h"
#include "cloud/compute.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  fuzz::FakeCloud cloud;
  fuzz::scriptAnswers(cloud.transport, fuzz::asText(data, size));
  const auto client = cloud.client(Service::kCompute);
  const auto instances = ListInstances(*client, "ocid1.tenancy.oc1..aaaaaaaafuzz");
  fuzz::check(cloud.transport.requests.size() <= kMaxPages, "at most 100 pages asked for");
  if (!instances) {
    fuzz::check(instances.error().message().starts_with(kListInstancesFailed),
                "an error names the operation");
  }
  return 0;
}
