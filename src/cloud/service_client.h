// A handle on one OCI service (Identity or Compute) in the credentials' region, built afresh
// for every launch attempt. Building checks the credentials and works out the regional host;
// it sends nothing. Every call of the client runs under a retry schedule (the client's, when
// OCI_SDK_DEFAULT_RETRY_ENABLED set one, else the operation's default) and through the
// client's circuit breaker when it has one (the Identity client by default; both, or neither,
// by OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED). Each attempt is formed and signed anew.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/environment.h"
#include "base/logger.h"
#include "cloud/circuit_breaker.h"
#include "cloud/regions.h"
#include "cloud/retry_schedule.h"
#include "cloud/signed_call.h"
#include "config/credentials.h"

namespace oci {

// The process-wide collaborators of every client.
struct CloudContext {
  HttpTransport& transport;
  RegionDirectory& regions;
  const Environment& environment;
  const Clock& clock;
  Sleeper& sleeper;  // retry waits
  Random& random;    // the random part of retry waits
  Logger* debugLog;  // one line per request when OCI_LAUNCHER_DEBUG asks for it; may be null
};

inline constexpr std::string_view kBasePath = "20160918";

class ServiceClient {
 public:
  // The credentials must outlive the client. Errors:
  //   "can not create client, bad configuration: <the check's first failure>"
  //   instance-principal authentication named by the OCI configuration file, which this build
  //   cannot obtain yet.
  static Result<std::unique_ptr<ServiceClient>> create(Service service,
                                                       const CredentialsProvider& credentials,
                                                       CloudContext& context);

  // One operation's call: the outcome of its last attempt. A refusal by the circuit breaker is
  // never retried and has no HTTP response.
  CallOutcome call(CallDetails details, const RetrySchedule& operationDefault);

  const ServiceEndpoint& endpoint() const { return endpoint_; }
  const std::optional<RetrySchedule>& schedule() const { return schedule_; }
  bool hasCircuitBreaker() const { return breaker_.has_value(); }

 private:
  ServiceClient(ServiceEndpoint endpoint, std::optional<RetrySchedule> schedule,
                std::optional<CircuitBreaker> breaker, CloudContext& context)
      : endpoint_(std::move(endpoint)),
        schedule_(schedule),
        breaker_(std::move(breaker)),
        context_(context) {}

  ServiceEndpoint endpoint_;
  std::optional<RetrySchedule> schedule_;
  std::optional<CircuitBreaker> breaker_;
  CloudContext& context_;
};

}  // namespace oci
