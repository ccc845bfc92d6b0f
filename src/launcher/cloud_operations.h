// The cloud operations an attempt drives once it is prepared (prepare_attempt.h), as run()
// (attempt.h) sees them. The live ones call Identity and Compute; tests script them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/call_result.h"
#include "cloud/capacity_status.h"
#include "cloud/compute_results.h"
#include "settings/config.h"

namespace oci {

// A listing's records, or its error with what the service answered (the status line of its
// last answer, the service's error), so that the attempt can say how the call failed.
template <class Record>
using Listing = CallResult<std::vector<Record>>;

class CloudOperations {
 public:
  virtual ~CloudOperations() = default;

  // The names of the tenancy's availability domains, in the service's order.
  virtual Listing<std::string> ListAvailabilityDomains(const std::string& compartmentId) = 0;
  virtual Listing<Instance> ListInstances(const std::string& compartmentId) = 0;
  // One launch request in `domain`.
  virtual LaunchOutcome createInstance(const Config& settings, const std::string& domain) = 0;
  // CreateComputeCapacityReport for the settings' shape and size in `domain`.
  virtual CallResult<CapacityReport> CreateComputeCapacityReport(const Config& settings,
                                                                 const std::string& domain) = 0;
  // The reads that follow a launch (OCI_WAIT_FOR_RUNNING, follow_launch.h).
  virtual CallResult<InstanceDetails> GetInstance(const std::string& instanceId) = 0;
  virtual Listing<VnicAttachment> ListVnicAttachments(const std::string& compartmentId,
                                                      const std::string& instanceId) = 0;
  virtual CallResult<Vnic> GetVnic(const std::string& vnicId) = 0;
  virtual CallResult<Image> GetImage(const std::string& imageId) = 0;
};

}  // namespace oci
