#include "cloud/service_client.h"

#include "base/format.h"
#include "cloud/circuit_breaker_settings.h"
#include "cloud/client_info.h"

namespace oci {
namespace {

constexpr std::string_view kBadConfiguration = "can not create client, bad configuration: %s";
constexpr std::string_view kInstancePrincipalsMissing =
    "can not create client: the OCI configuration file asks for %s authentication, which this "
    "version of the program cannot use yet";

std::string_view serviceName(Service service) {
  return service == Service::kIdentity ? "Identity" : "Compute";
}

AttemptResult judge(const CallOutcome& outcome, bool refused) {
  AttemptResult result;
  if (refused) {
    result.why = NoAnswer::kRefused;
    return result;
  }
  if (outcome.apiError) {
    result.answered = true;
    result.statusCode = outcome.apiError->statusCode;
    result.code = outcome.apiError->code;
    result.requestId = outcome.apiError->opcRequestId;
    result.message = outcome.apiError->message;
    return result;
  }
  if (outcome.status) {
    result.answered = true;
    result.statusCode = outcome.response->statusCode;
    return result;
  }
  // No answer, or a success whose body did not arrive whole: the connection's fate decides.
  switch (outcome.failure) {
    case TransportFailure::kTimeout:
      result.why = NoAnswer::kTimeout;
      break;
    case TransportFailure::kTemporaryNetworkFailure:
      result.why = NoAnswer::kTemporaryNetworkFailure;
      break;
    case TransportFailure::kBrokenConnection:
      result.why = NoAnswer::kBrokenConnection;
      break;
    case TransportFailure::kEarlyEnd:
      result.why = NoAnswer::kEarlyEnd;
      break;
    case TransportFailure::kOther:
      result.why = NoAnswer::kOther;
      break;
  }
  return result;
}

}  // namespace

Result<std::unique_ptr<ServiceClient>> ServiceClient::create(Service service,
                                                             const CredentialsProvider& credentials,
                                                             CloudContext& context) {
  if (const auto type = credentials.authType();
      type && type->fromConfigFile &&
      (type->kind == kInstancePrincipal || type->kind == kInstancePrincipalDelegation)) {
    return fail(format(kInstancePrincipalsMissing, {type->kind}));
  }
  if (auto check = checkCredentials(credentials); !check) {
    return fail(format(kBadConfiguration, {check.error()}));
  }
  const std::string region = credentials.region().value_or("");
  const std::string name(serviceName(service));
  ServiceEndpoint endpoint{name,
                           "https://" + context.regions.host(service, region),
                           std::string(kBasePath),
                           userAgent(context.environment),
                           credentials,
                           context.transport,
                           context.clock,
                           std::nullopt,
                           context.debugLog};
  std::optional<CircuitBreaker> breaker;
  if (auto settings = circuitBreakerFor(name, service == Service::kIdentity, context.environment)) {
    breaker.emplace(std::move(*settings), context.clock);
  }
  return std::unique_ptr<ServiceClient>(
      new ServiceClient(std::move(endpoint), scheduleFromEnvironment(context.environment),
                        std::move(breaker), context));
}

CallOutcome ServiceClient::call(CallDetails details, const RetrySchedule& operationDefault) {
  const RetrySchedule schedule = scheduleForCall(operationDefault, schedule_);
  details.scheduleRetries = schedule.allowsRetries();
  const std::string hostName = endpoint_.host.substr(endpoint_.host.find("://") + 3);
  const std::string path = "/" + endpoint_.basePath + details.operationPath;
  bool refused = false;
  const auto attempt = [&]() -> CallOutcome {
    refused = false;
    if (breaker_) {
      if (auto allowed = breaker_->allow(hostName, path); !allowed) {
        refused = true;
        return {fail(allowed.error()), std::nullopt, std::nullopt, TransportFailure::kOther};
      }
    }
    CallOutcome outcome = signedCall(endpoint_, details);
    if (breaker_) breaker_->record(judge(outcome, false));
    return outcome;
  };
  return runWithRetries(
      schedule, attempt, [&](const CallOutcome& outcome) { return judge(outcome, refused); },
      context_.sleeper, context_.random);
}

}  // namespace oci
