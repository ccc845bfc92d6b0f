#include "cloud/identity.h"

#include "cloud/answer_decoder.h"

namespace oci {
namespace {

constexpr std::string_view kFailed = "failed to list availability domains: ";
constexpr ListingTexts kDomainTexts{
    .notAnArray = "the answer is not a JSON array",
    .notAnObject = "element %d of the answer is not a JSON object",
    .memberPlace = " of element %d",
};
constexpr std::string_view kReference =
    "https://docs.oracle.com/iaas/api/#/en/identity/20160918/AvailabilityDomain/"
    "ListAvailabilityDomains";

}  // namespace

CallResult<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                             const std::string& compartmentId) {
  CallDetails request{
      .method = "GET",
      .operationPath = "/availabilityDomains",
      .query = {{"compartmentId", compartmentId}},
      .operationName = "ListAvailabilityDomains",
      .referenceLink = std::string(kReference),
  };
  auto names =
      readListing<std::string>(identity, std::move(request), kDefaultRetrySchedule, kDomainTexts,
                               [](Members& m, std::string& name) { m.text("name", name); });
  if (!names) return std::unexpected(wrap(std::string(kFailed), std::move(names.error())));
  return names;
}

}  // namespace oci
