#include "cloud/compute.h"

#include <optional>
#include <utility>

#include "base/format.h"
#include "base/json_body.h"
#include "cloud/launch_details.h"

namespace oci {
namespace {

constexpr std::string_view kNotAList = "page %d of the answer is not a JSON array";
constexpr std::string_view kNotAnObject = "element %d of page %d is not a JSON object";
constexpr std::string_view kMemberNotText = "member %q of element %d of page %d is not a string";
constexpr std::string_view kLaunchNotAnObject = "the answer is not a JSON object";
constexpr std::string_view kNextPageHeader = "opc-next-page";
constexpr std::string_view kListReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/ListInstances";
constexpr std::string_view kLaunchReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance";

// The member `name` of `record` as text: absent and null are the empty text.
Result<std::string> textMember(const nlohmann::json& record, std::string_view name, int64_t element,
                               int64_t page) {
  const auto member = record.find(name);
  if (member == record.end() || member->is_null()) return std::string();
  if (!member->is_string()) return fail(format(kMemberNotText, {name, element, page}));
  return member->get<std::string>();
}

// Appends the records of one page to `instances`.
Status decodePage(const std::string& body, int64_t page, std::vector<Instance>& instances) {
  auto parsed = parseJsonBody(body);
  if (!parsed) return fail(parsed.error());
  if (parsed->is_null()) return {};
  if (!parsed->is_array()) return fail(format(kNotAList, {page}));
  int64_t element = 0;
  for (const auto& record : *parsed) {
    if (!record.is_object()) return fail(format(kNotAnObject, {element, page}));
    Instance instance;
    for (auto [name, field] : {std::pair{"shape", &instance.shape},
                               std::pair{"lifecycleState", &instance.lifecycleState},
                               std::pair{"displayName", &instance.displayName}}) {
      auto text = textMember(record, name, element, page);
      if (!text) return fail(text.error());
      *field = std::move(*text);
    }
    instances.push_back(std::move(instance));
    ++element;
  }
  return {};
}

CallDetails listRequest(const std::string& compartmentId, const std::string& page) {
  return CallDetails{"GET",
                     "/instances",
                     {{"compartmentId", compartmentId},
                      {"limit", std::to_string(kInstancesPerPage)},
                      {"page", page},
                      {"sortBy", "TIMECREATED"},
                      {"sortOrder", "ASC"}},
                     std::nullopt,
                     {},
                     "ListInstances",
                     std::string(kListReference),
                     false};
}

std::string retryToken(Random& random) {
  std::string token;
  token.reserve(kRetryTokenLength);
  for (size_t i = 0; i < kRetryTokenLength; ++i) {
    token.push_back(kRetryTokenAlphabet[random.below(kRetryTokenAlphabet.size())]);
  }
  return token;
}

// Whether the launch succeeded, from the call's outcome.
Status launchStatus(const CallOutcome& outcome) {
  const HttpResponse* response = outcome.response();
  if (response == nullptr) return outcome.status();
  const int code = response->statusCode;
  if (code >= 200 && code <= 299) return {};
  if (auto status = outcome.status(); !status) return status;
  auto parsed = parseJsonBody(response->body);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_object()) return fail(std::string(kLaunchNotAnObject));
  return {};
}

}  // namespace

Result<std::vector<Instance>> ListInstances(ServiceClient& compute,
                                            const std::string& compartmentId) {
  return listInstancesKeepingOutcome(compute, compartmentId).instances;
}

InstanceListing listInstancesKeepingOutcome(ServiceClient& compute,
                                            const std::string& compartmentId) {
  const auto failed = [](CallOutcome outcome, Error cause) {
    return InstanceListing{std::move(outcome),
                           fail(Error::wrap(std::string(kListInstancesFailed), std::move(cause)))};
  };
  std::vector<Instance> instances;
  std::string page;
  for (int64_t n = 1;; ++n) {
    CallOutcome outcome = compute.call(listRequest(compartmentId, page), kSingleAttemptSchedule);
    if (auto status = outcome.status(); !status) {
      return failed(std::move(outcome), std::move(status.error()));
    }
    if (auto decoded = decodePage(outcome.response()->body, n, instances); !decoded) {
      return failed(std::move(outcome), std::move(decoded.error()));
    }
    page = std::string(findHeader(outcome.response()->headers, kNextPageHeader).value_or(""));
    if (page.empty()) return {std::move(outcome), std::move(instances)};
    if (n == kMaxInstancePages) {
      return failed(std::move(outcome), Error(format(kTooManyPages, {int64_t{kMaxInstancePages}})));
    }
  }
}

LaunchOutcome createInstance(ServiceClient& compute, const Config& cfg, const std::string& domain,
                             const Clock& clock, Random& random) {
  std::string token = retryToken(random);
  auto body = launchDetailsJson(cfg, domain, instanceDisplayName(clock.wallNow()));
  if (!body) return {fail(body.error()), std::nullopt, std::nullopt};
  CallDetails details{"POST",
                      "/instances",
                      {},
                      std::move(*body),
                      {{std::string(kRetryTokenHeader), std::move(token)}},
                      "LaunchInstance",
                      std::string(kLaunchReference),
                      false};
  const CallOutcome outcome = compute.call(std::move(details), kSingleAttemptSchedule);
  LaunchOutcome launch{launchStatus(outcome), std::nullopt, std::nullopt};
  if (const HttpResponse* response = outcome.response()) launch.httpStatus = response->statusText;
  if (const ApiError* error = outcome.apiError()) launch.apiError = *error;
  return launch;
}

}  // namespace oci
