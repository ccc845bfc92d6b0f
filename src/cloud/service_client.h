// A handle on one OCI service (Identity or Compute) in the credentials' region, built afresh
// for every launch attempt. Building checks the credentials and works out the regional host;
// it sends nothing, unless instance-principal credentials must be obtained first. Every call of the
// client runs under a retry schedule (the client's, when OCI_SDK_DEFAULT_RETRY_ENABLED set one,
// else the operation's default) and through the client's circuit breaker when it has one (the
// Identity client by default; both, or neither, by OCI_SDK_DEFAULT_CIRCUITBREAKER_ENABLED). Each
// attempt is formed and signed anew.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/circuit_breaker.h"
#include "cloud/retry_schedule.h"
#include "credentials/signer.h"
#include "oci/credentials.h"
#include "oci/regions.h"
#include "oci/services.h"
#include "oci/signed_call.h"

namespace oci {

inline constexpr std::string_view kBasePath = "20160918";
// The Limits service's API version; its client serves the setup check alone.
inline constexpr std::string_view kLimitsBasePath = "20181025";

inline constexpr int kPrincipalSends = 3;

// Bounds on a client's calls, for a caller that must be done in a known time (the setup check):
// each call makes at most `maxAttempts` attempts (fewer when its schedule says so), each waits
// at most `perAttempt` for its answer, and nothing waits past `deadline`: once it has passed, a
// call sends nothing and ends with NoAnswer kNotSent and kDeadlinePassed. `beforeRetry`, when
// set, hears of each attempt about to be sent again, with the outcome of the one before, so the
// caller can say what it is waiting for.
struct CallLimits {
  int maxAttempts = 1;
  std::chrono::milliseconds perAttempt{0};
  std::chrono::steady_clock::time_point deadline{};
  std::function<void(const CallDetails&, const CallOutcome&)> beforeRetry{};
};
inline constexpr std::string_view kDeadlinePassed =
    "not sent: the time allowed for the calls ran out";
inline constexpr std::chrono::seconds kPrincipalResendWait{1};

class ServiceClient {
 public:
  // The signer (credentials/signer.h: the chosen credentials, or the instance's) must outlive
  // the client. Instance-principal credentials are obtained here when the process has none at
  // hand yet; the signer's delegation token goes with every request ("opc-obo-token"). Errors:
  //   "can not create client, instance-principal credentials: <what failed>"
  //   "can not create client, bad configuration: <the check's first failure>"
  static Result<std::unique_ptr<ServiceClient>> create(Service service, const Signer& signer,
                                                       Services& services);

  // One operation's call: the outcome of its last attempt. A refusal by the circuit breaker is
  // never retried and has no HTTP response. With instance-principal credentials each attempt
  // is sent up to kPrincipalSends times, kPrincipalResendWait apart, while it gets no answer
  // or a 401 (after which the token is renewed).
  CallOutcome call(CallDetails details, const RetrySchedule& operationDefault);

  // Every later call of this client keeps within `limits`.
  void limitCalls(CallLimits limits) { limits_ = std::move(limits); }

  const ServiceEndpoint& endpoint() const { return endpoint_; }

 private:
  ServiceClient(ServiceEndpoint endpoint, InstancePrincipalSession* session,
                std::optional<RetrySchedule> schedule, std::optional<CircuitBreaker> breaker,
                Services& services)
      : endpoint_(std::move(endpoint)),
        session_(session),
        schedule_(schedule),
        breaker_(std::move(breaker)),
        services_(services) {}

  CallOutcome send(const CallDetails& details);

  ServiceEndpoint endpoint_;
  InstancePrincipalSession* session_;  // when the instance signs
  std::optional<RetrySchedule> schedule_;
  std::optional<CircuitBreaker> breaker_;
  std::optional<CallLimits> limits_;
  Services& services_;
};

}  // namespace oci
