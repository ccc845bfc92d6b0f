/*
 * Asks the Limits service how much of one Compute limit is used and still available. The scope is
 * the caller's choice: GetResourceAvailability does not consult isRegionalLimit, it just sends the
 * domain when it gets one.
 */
#include "cloud/limits.h"

#include <utility>

#include "cloud/answer_decoder.h"
#include "http/query.h"

namespace oci {
namespace {

constexpr std::string_view kReference =
    "https://docs.oracle.com/iaas/api/#/en/limits/20181025/ResourceAvailability/"
    "GetResourceAvailability";

}  // namespace

bool isRegionalLimit(std::string_view limitName) {
  // Both hyphens count: the word must stand inside the name, as in
  // "standard-a1-core-regional-count".
  return limitName.find("-regional-") != std::string_view::npos;
}

CallResult<ResourceAvailability> GetResourceAvailability(
    ServiceClient& limits, const std::string& limitName, const std::string& compartmentId,
    std::optional<std::string> availabilityDomain) {
  std::vector<QueryParameter> query{{"compartmentId", compartmentId}};
  // Being appended last does not place it last in the URL, where availabilityDomain comes before
  // compartmentId.
  if (availabilityDomain) query.push_back({"availabilityDomain", std::move(*availabilityDomain)});
  CallDetails request{.method = "GET",
                      .operationPath = "/services/compute/limits/" + pathSegmentEncode(limitName) +
                                       "/resourceAvailability",
                      .query = std::move(query),
                      .operationName = "GetResourceAvailability",
                      .referenceLink = std::string(kReference)};
  return readObject<ResourceAvailability>(limits, std::move(request), kDefaultRetrySchedule,
                                          [](Members& m, ResourceAvailability& r) {
                                            // Both are optionals, so a missing number stays
                                            // distinct from a reported 0.
                                            m.number("used", r.used);
                                            m.number("available", r.available);
                                          });
}

}  // namespace oci
