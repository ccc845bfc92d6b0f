/*
 * Fetches the names of a compartment's availability domains in one call and reduces them to a
 * usable list. ListAvailabilityDomains decodes the body into records, passes them through
 * usableDomainNames and publishes the result through a captured vector. A failure at either step
 * comes back as the call's error with a common prefix.
 */
#include "cloud/identity.h"

#include <algorithm>

#include "base/format.h"
#include "cloud/answer_decoder.h"

namespace oci {
namespace {

constexpr std::string_view kFailed = "failed to list availability domains: ";
// The listing is a single answer, so these texts name no page and give no text for too many pages.
constexpr ListingTexts kDomainTexts{
    .notAnArray = "the answer is not a JSON array",
    .notAnObject = "element %d of the answer is not a JSON object",
    .memberPlace = " of element %d",
};
constexpr std::string_view kNameless = "member \"name\" of element %d is missing, null or empty";
constexpr std::string_view kTooMany =
    "the answer lists %d availability domains, more than any region has (%d)";
constexpr std::string_view kReference =
    "https://docs.oracle.com/iaas/api/#/en/identity/20160918/AvailabilityDomain/"
    "ListAvailabilityDomains";

}  // namespace

Result<std::vector<std::string>> usableDomainNames(std::vector<std::string> listed) {
  // Counted before duplicates are dropped, so repeated names also use up the limit.
  if (listed.size() > kMostDomainsOfARegion) {
    return fail(format(kTooMany, {int64_t(listed.size()), int64_t(kMostDomainsOfARegion)}));
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < listed.size(); ++i) {
    // The index is the place in the service's list, duplicates included: ["A","A",""] reports
    // element 2.
    if (listed[i].empty()) return fail(format(kNameless, {int64_t(i)}));
    // Keeps the first of equal names and the service's order: ["B","A","B"] gives ["B","A"]. An
    // empty list passes and gives an empty result.
    if (std::ranges::find(names, listed[i]) == names.end()) names.push_back(std::move(listed[i]));
  }
  return names;
}

CallResult<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                             const std::string& compartmentId) {
  CallDetails request{
      .method = "GET",
      .operationPath = "/availabilityDomains",
      .query = {{"compartmentId", compartmentId}},
      .operationName = "ListAvailabilityDomains",
      .referenceLink = std::string(kReference),
  };
  std::vector<std::string> names;
  // Judged inside the decoding so that a malformed list ends as any malformed answer does, with
  // the status line of the answer that carried it.
  auto read = readAnswer(
      identity, std::move(request), kDefaultRetrySchedule, [&](const std::string& body) -> Status {
        std::vector<std::string> listed;
        ListingBudget budget;
        Fill<std::string> fill = [](Members& m, std::string& name) { m.text("name", name); };
        // The 1 is the page number that decodeRecords takes; this listing has just the one.
        if (auto decoded = decodeRecords(body, 1, kDomainTexts, fill, listed, budget); !decoded) {
          return decoded;
        }
        auto usable = usableDomainNames(std::move(listed));
        if (!usable) return std::unexpected(std::move(usable.error()));
        // Assigned only after both checks passed, so a rejected body leaves no partial list
        // behind.
        names = std::move(*usable);
        return {};
      });
  if (!read) return std::unexpected(wrap(std::string(kFailed), std::move(read.error())));
  return names;
}

}  // namespace oci
