// CreateComputeCapacityReport: whether an availability domain has host capacity now for the
// shape and size the launcher launches. The report creates nothing; it is a
// question asked before a launch (OCI_CHECK_CAPACITY_FIRST) and by the setup check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cloud/call_result.h"
#include "cloud/capacity_status.h"
#include "cloud/service_client.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kCapacityReportFailed = "failed to create a capacity report: ";

// Whether the launcher's shape chooses its size by OCPUs and memory. OCI names every flexible
// shape with the suffix ".Flex"; a fixed shape comes in its own size alone.
bool sizedByOcpusAndMemory(std::string_view shape);

// The request body, compact JSON with members in ascending byte order:
//   {"availabilityDomain":…,"compartmentId":<TenancyID>,"shapeAvailabilities":[{
//     "instanceShape":<Shape>,"instanceShapeConfig":{"memoryInGBs":…,"ocpus":…}}]}
// the size as the launch body writes it (32-bit floats), and no "instanceShapeConfig" for a fixed
// shape (sizedByOcpusAndMemory), whose report is of the shape's own size. Error: as
// launchDetailsJson's for an OCPUS or MemoryInGbs that is not finite; nothing may then be sent.
Result<std::string> capacityReportJson(const Config& cfg, std::string_view domain);

// Sends CreateComputeCapacityReport for `domain` under a single attempt (unless the client's
// schedule says otherwise) and decodes its answer through answer_decoder.h. Errors, after
// kCapacityReportFailed, with what the service answered: the call's error; the body's error; an
// answer that is no JSON object or whose "shapeAvailabilities" is not a list of objects or whose
// first element's members are of the wrong type. An empty or absent list is no error: its report
// has no status (kUnknown).
CallResult<CapacityReport> CreateComputeCapacityReport(ServiceClient& compute, const Config& cfg,
                                                       const std::string& domain);

}  // namespace oci
