// A handle on one OCI service (Identity or Compute) in the credentials' region, built afresh
// for every launch attempt. Building checks the credentials and works out the regional host;
// it sends nothing, unless instance-principal credentials must be obtained first. Every call of the
// client runs under a retry schedule (the client's, when OCI_SDK_DEFAULT_RETRY_ENABLED set one,
// else the operation's default) and through the client's circuit breaker when it has one (the
// Identity client by default; both, or neither, by OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED). Each
// attempt is formed and signed anew.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cloud/circuit_breaker.h"
#include "cloud/retry_schedule.h"
#include "oci/credentials.h"
#include "oci/regions.h"
#include "oci/services.h"
#include "oci/signed_call.h"

namespace oci {

inline constexpr std::string_view kBasePath = "20160918";

inline constexpr int kPrincipalSends = 3;
inline constexpr std::chrono::seconds kPrincipalResendWait{1};

class ServiceClient {
 public:
  // The credentials must outlive the client. When they say, as read from an OCI configuration
  // file, that the instance acts in its own name (instance_principals.h), the client signs with
  // instance-principal credentials instead, obtained here if the process has none at hand yet;
  // a delegation token the file names goes with every request ("opc-obo-token"). Errors:
  //   "can not create client, instance-principal credentials: <what failed>"
  //   "can not create client, bad configuration: <the check's first failure>"
  static Result<std::unique_ptr<ServiceClient>> create(Service service,
                                                       const CredentialsProvider& credentials,
                                                       Services& services);

  // One operation's call: the outcome of its last attempt. A refusal by the circuit breaker is
  // never retried and has no HTTP response. With instance-principal credentials each attempt
  // is sent up to kPrincipalSends times, kPrincipalResendWait apart, while it gets no answer
  // or a 401 (after which the token is renewed).
  CallOutcome call(CallDetails details, const RetrySchedule& operationDefault);

  const ServiceEndpoint& endpoint() const { return endpoint_; }
  const std::optional<RetrySchedule>& schedule() const { return schedule_; }
  bool hasCircuitBreaker() const { return breaker_.has_value(); }

 private:
  ServiceClient(ServiceEndpoint endpoint, std::unique_ptr<CredentialsProvider> principals,
                std::optional<RetrySchedule> schedule, std::optional<CircuitBreaker> breaker,
                Services& services)
      : endpoint_(std::move(endpoint)),
        principals_(std::move(principals)),
        schedule_(schedule),
        breaker_(std::move(breaker)),
        services_(services) {}

  CallOutcome send(const CallDetails& details);

  ServiceEndpoint endpoint_;  // signs with *principals_ when set
  std::unique_ptr<CredentialsProvider> principals_;
  std::optional<RetrySchedule> schedule_;
  std::optional<CircuitBreaker> breaker_;
  Services& services_;
};

}  // namespace oci
