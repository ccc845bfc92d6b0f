// The cloud operations an attempt drives once it is prepared (prepare_attempt.h), as run()
// (attempt.h) sees them. The live ones call Identity and Compute; tests script them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cloud/compute_results.h"
#include "oci/api_error.h"
#include "settings/config.h"

namespace oci {

// A listing's records, or its error with what the service answered, kept as LaunchOutcome keeps
// it for a launch so that the attempt can say how the call failed.
template <class Record>
struct Listing {
  Result<std::vector<Record>> records;
  // The status line of the service's last answer ("429 Too Many Requests") whenever one came;
  // absent when none came (connection, TLS, time-out, a request never sent).
  std::optional<std::string> httpStatus;
  // The service's error, when it answered with a status from 400 to 599.
  std::optional<ApiError> apiError;
};

class CloudOperations {
 public:
  virtual ~CloudOperations() = default;

  // The names of the tenancy's availability domains, in the service's order.
  virtual Listing<std::string> ListAvailabilityDomains(const std::string& compartmentId) = 0;
  virtual Listing<Instance> ListInstances(const std::string& compartmentId) = 0;
  // One launch request in `domain`.
  virtual LaunchOutcome createInstance(const Config& settings, const std::string& domain) = 0;
};

}  // namespace oci
