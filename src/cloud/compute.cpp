/*
 * Builds the requests for listing and launching instances, sends them through a ServiceClient, and
 * turns the answers into records or errors. The listing gives listPages a request, a reader for
 * one record and a test for keeping it, then prefixes any error. The launch goes in a fixed order:
 * token, body, call, verdict on the status, then the new instance's names. That last step can
 * leave names out but cannot turn a success into an error.
 */
#include "cloud/compute.h"

#include <optional>
#include <utility>

#include "cloud/answer_decoder.h"
#include "cloud/launch_details.h"

namespace oci {
namespace {

// Elements count from 0 and pages from 1, so a bad member of the very first record is placed at
// "element 0 of page 1".
constexpr ListingTexts kInstanceTexts{
    .notAnArray = kPageNotAnArray,
    .notAnObject = kElementOfPageNotAnObject,
    .memberPlace = " of element %d of page %d",
    .tooManyPages = kTooManyPages,
};
constexpr std::string_view kListReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/ListInstances";
constexpr std::string_view kLaunchReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/Instance/LaunchInstance";

std::string retryToken(Random& random) {
  std::string token;
  token.reserve(kRetryTokenLength);
  for (size_t i = 0; i < kRetryTokenLength; ++i) {
    // The bound is the alphabet's length, 62: a draw of 0 gives "a", 26 gives "0" and 61 gives
    // "Z".
    token.push_back(kRetryTokenAlphabet[random.below(kRetryTokenAlphabet.size())]);
  }
  return token;
}

// Whether the launch succeeded, from the call's outcome.
Status launchStatus(const CallOutcome& outcome) {
  const HttpResponse* response = outcome.response();
  if (response == nullptr) return outcome.status();
  const int code = response->statusCode;
  // Tested before outcome.status(), so nothing reported there can turn a 2xx answer into a failed
  // launch.
  if (code >= 200 && code <= 299) return {};
  // A 500 ends here with the service's error; a 302 that the call accepts goes on to the body
  // check.
  if (auto status = outcome.status(); !status) return status;
  // An instance description, of which nothing is read.
  return decodeObject(response->body, [](Members&) {});
}

}  // namespace

CallResult<std::vector<Instance>> ListInstances(ServiceClient& compute,
                                                const std::string& compartmentId) {
  const CallDetails request{
      .method = "GET",
      .operationPath = "/instances",
      .query = {{"compartmentId", compartmentId},
                {"limit", std::to_string(kInstancesPerPage)},
                {"page", ""},
                {"sortBy", "TIMECREATED"},
                {"sortOrder", "ASC"}},
      .operationName = "ListInstances",
      .referenceLink = std::string(kListReference),
  };
  // A terminated instance never counts in the census; it is dropped as its page is read.
  auto instances = listPages<Instance>(
      compute, request, kSingleAttemptSchedule, kInstanceTexts,
      [](Members& m, Instance& i) {
        // A text member of another type fails the whole listing, unlike the size below.
        m.text("shape", i.shape);
        m.text("lifecycleState", i.lifecycleState);
        m.text("displayName", i.displayName);
        std::optional<std::pair<double, double>> size;
        // The pair follows the order of the two names: ocpus 1 and memoryInGBs 6.5 become
        // InstanceSize{1, 6.5}.
        m.numberPairIfWhole("shapeConfig", "ocpus", "memoryInGBs", size);
        if (size) i.size = InstanceSize{size->first, size->second};
      },
      [](const Instance& i) { return i.lifecycleState != kTerminatedState; });
  if (!instances)
    return std::unexpected(wrap(std::string(kListInstancesFailed), instances.error()));
  return instances;
}

LaunchOutcome createInstance(ServiceClient& compute, const Config& cfg, const std::string& domain,
                             const Clock& clock, Random& random) {
  std::string token = retryToken(random);
  auto body = launchDetailsJson(cfg, domain, instanceDisplayName(clock.wallNow()));
  if (!body) return fail(body.error());
  CallDetails details{
      .method = "POST",
      .operationPath = "/instances",
      .body = std::move(*body),
      .extraHeaders = {{std::string(kRetryTokenHeader), std::move(token)}},
      .operationName = "LaunchInstance",
      .referenceLink = std::string(kLaunchReference),
  };
  const CallOutcome outcome = compute.call(std::move(details), kSingleAttemptSchedule);
  if (auto launched = launchStatus(outcome); !launched) {
    return std::unexpected(callError(outcome, std::move(launched.error())));
  }
  // launchStatus succeeds only when there is a response, so the pointer is not null from here on.
  Launched launched{outcome.response()->statusText};
  // What the answer says of the new instance is kept only whole: a body cut short or of the
  // wrong shape still means the instance exists, and then nothing names it.
  Launched described = launched;
  // Checked before decoding because a body that broke off may still parse as JSON.
  if (outcome.response()->bodyError) return launched;
  const Status decoded = decodeObject(outcome.response()->body, [&](Members& m) {
    m.text("id", described.id);
    m.text("displayName", described.displayName);
    m.text("availabilityDomain", described.availabilityDomain);
  });
  // Decoding may fail after some members were stored in `described`, so the untouched `launched`
  // is returned then. With {"id":"i","displayName":7} the caller gets no id either.
  return decoded ? described : launched;
}

}  // namespace oci
