// The instance metadata service's answers: the input is one answer per request (sections split at
// "%%" lines: region, cert.pem, key.pem, intermediate.pem; an error status first makes the
// reader ask version 1 again), read by the real readInstanceIdentity.
#include "credentials/instance_metadata.h"

#include <cctype>
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oci;
  fuzz::FakeCloud cloud;
  fuzz::scriptAnswers(cloud.transport, fuzz::asText(data, size));
  MetadataVersion version = MetadataVersion::kUnknown;
  const auto identity = readInstanceIdentity(cloud.transport, version, &cloud.logger);
  fuzz::check(cloud.transport.requests.size() <= 8, "at most two requests per document");
  if (!identity) {
    fuzz::check(!identity.error().message().empty(), "an error says why");
    return 0;
  }
  fuzz::check(version != MetadataVersion::kUnknown, "the version that answered is known");
  const std::string& region = identity->region;
  fuzz::check(!region.empty() && !std::isspace(static_cast<unsigned char>(region.front())) &&
                  !std::isspace(static_cast<unsigned char>(region.back())),
              "the region is trimmed and not empty");
  return 0;
}
