#include "cloud/identity.h"

#include "base/format.h"
#include "base/json_body.h"

namespace oci {
namespace {

constexpr std::string_view kFailed = "failed to list availability domains: ";
constexpr std::string_view kNotAList = "the answer is not a JSON array";
constexpr std::string_view kNotAnObject = "element %d of the answer is not a JSON object";
constexpr std::string_view kNameNotText = "member \"name\" of element %d is not a string";
constexpr std::string_view kReference =
    "https://docs.oracle.com/iaas/api/#/en/identity/20160918/AvailabilityDomain/"
    "ListAvailabilityDomains";

Result<std::vector<std::string>> decodeNames(const std::string& body) {
  auto parsed = parseJsonBody(body);
  if (!parsed) return fail(parsed.error());
  if (parsed->is_null()) return std::vector<std::string>{};
  if (!parsed->is_array()) return fail(std::string(kNotAList));
  std::vector<std::string> names;
  int64_t index = 0;
  for (const auto& domain : *parsed) {
    if (!domain.is_object()) return fail(format(kNotAnObject, {index}));
    const auto name = domain.find("name");
    if (name == domain.end() || name->is_null()) {
      names.emplace_back();
    } else if (name->is_string()) {
      names.push_back(name->get<std::string>());
    } else {
      return fail(format(kNameNotText, {index}));
    }
    ++index;
  }
  return names;
}

}  // namespace

Result<std::vector<std::string>> ListAvailabilityDomains(ServiceClient& identity,
                                                         const std::string& compartmentId) {
  return listAvailabilityDomainsKeepingOutcome(identity, compartmentId).names;
}

DomainListing listAvailabilityDomainsKeepingOutcome(ServiceClient& identity,
                                                    const std::string& compartmentId) {
  CallDetails details{"GET",
                      "/availabilityDomains",
                      {{"compartmentId", compartmentId}},
                      std::nullopt,
                      {},
                      "ListAvailabilityDomains",
                      std::string(kReference),
                      false};
  CallOutcome outcome = identity.call(std::move(details), kDefaultRetrySchedule);
  if (auto status = outcome.status(); !status) {
    auto failed = fail(Error::wrap(std::string(kFailed), status.error()));
    return {std::move(outcome), failed};
  }
  auto names = decodeNames(outcome.response()->body);
  if (!names) names = fail(Error::wrap(std::string(kFailed), names.error()));
  return {std::move(outcome), std::move(names)};
}

}  // namespace oci
