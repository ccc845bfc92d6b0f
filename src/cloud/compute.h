// The two Compute operations the program uses: the census's listing of the tenancy's instances
// and the launch request. Both make signed calls on the Compute client under a single attempt
// unless the client's schedule (OCI_SDK_DEFAULT_RETRY_ENABLED) says otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "cloud/call_result.h"
#include "cloud/compute_results.h"
#include "cloud/service_client.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kListInstancesFailed = "failed to list instances: ";
inline constexpr std::string_view kTooManyPages =
    "the service was still paging after %d pages of instances";
inline constexpr int kInstancesPerPage = 78;

inline constexpr std::string_view kRetryTokenHeader = "opc-retry-token";
inline constexpr std::string_view kRetryTokenAlphabet =
    "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr size_t kRetryTokenLength = 32;

// The state of an instance that is gone; it never counts in the census.
inline constexpr std::string_view kTerminatedState = "TERMINATED";

// Every instance of `compartmentId` that is not terminated (state exactly kTerminatedState),
// oldest first; the pages are read one at a time and dropped, and at most kMaxListedRecords
// instances and kMaxListedTextBytes of their text are kept (answer_decoder.h). The first request
// asks for
//   compartmentId=<id>&limit=78&page=&sortBy=TIMECREATED&sortOrder=ASC
// and while an answer carries a non-empty "opc-next-page" header the same request is sent with
// `page` set to that value (answer_decoder.h's walkPages), so the census sees every instance and
// not only the 78 oldest. Each page is its own signed call. A record without "shape",
// "lifecycleState" or "displayName" (or with null) gives the empty text; a null page is an empty
// page. "shapeConfig" ({ocpus, memoryInGBs}) is read when whole and otherwise left out, never
// an error (Instance::size).
// Errors, after "failed to list instances: ", with what the service answered the page that
// failed (or the last page): a page's call error; why a page did not decode (not JSON, not an
// array, an element not an object, a member not a string); kTooManyPages when page kMaxPages
// still announces another, for a server that never stops paging must not lead to a launch.
CallResult<std::vector<Instance>> ListInstances(ServiceClient& compute,
                                                const std::string& compartmentId);

// Sends LaunchInstance: one launch request for one instance in `domain`, built by launchDetailsJson
// (launch_details.h) with the display name from the clock's local time. A retry token of
// kRetryTokenLength characters, each random.below(62) in kRetryTokenAlphabet, is made once per call
// and sent as "opc-retry-token" on every attempt of it, so the service creates at most one instance
// however often the schedule sends the request.
//
// The error is the call's error unchanged (an ApiError's text holds the service's message,
// such as "Out of host capacity"), with two exceptions. An answer with a 2xx status means the
// instance exists, so it is success even when its body did not arrive whole: reporting an error
// would launch, and pay for, a second instance at the next tick. Another status the call treats
// as success (1xx, 3xx) must carry a JSON object, else the decoder's reason is the error.
// Created or not, the answer's status line is kept exactly when the service answered, and the
// service's error for statuses 400 to 599. A created instance's "id", "displayName" and
// "availabilityDomain" are kept from an answer that arrived whole and decodes as an object with
// them as texts; from any other answer none of them is. A non-finite OCPUS or MemoryInGbs gives
// launchDetailsJson's error, and nothing is sent.
LaunchOutcome createInstance(ServiceClient& compute, const Config& cfg, const std::string& domain,
                             const Clock& clock, Random& random);

}  // namespace oci
