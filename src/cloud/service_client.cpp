#include "cloud/service_client.h"

#include "base/format.h"
#include "cloud/circuit_breaker_settings.h"
#include "credentials/instance_principals.h"
#include "oci/client_info.h"

namespace oci {
namespace {

constexpr std::string_view kBadConfiguration = "can not create client, bad configuration: %s";
constexpr std::string_view kInstancePrincipalsFailed =
    "can not create client, instance-principal credentials: %v";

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
  std::unique_ptr<CredentialsProvider> principals;
  std::optional<std::string> oboToken;
  if (const auto type = credentials.authType(); type && type->fromConfigFile) {
    if (type->kind == kInstancePrincipal || type->kind == kInstancePrincipalDelegation) {
      if (auto ready = context.instancePrincipals.ensureFresh(context); !ready) {
        return fail(format(kInstancePrincipalsFailed, {ready.error()}));
      }
      principals =
          std::make_unique<InstancePrincipalCredentials>(context.instancePrincipals, context);
    }
    oboToken = type->token;
  }
  const CredentialsProvider& signer = principals ? *principals : credentials;
  if (auto check = checkCredentials(signer); !check) {
    return fail(format(kBadConfiguration, {check.error()}));
  }
  const std::string region = signer.region().value_or("");
  const std::string name(serviceName(service));
  ServiceEndpoint endpoint{name,
                           "https://" + context.regions.host(service, region),
                           std::string(kBasePath),
                           userAgent(context.environment),
                           signer,
                           context.transport,
                           context.clock,
                           std::move(oboToken),
                           context.debugLog};
  std::optional<CircuitBreaker> breaker;
  if (auto settings = circuitBreakerFor(name, service == Service::kIdentity, context.environment)) {
    breaker.emplace(std::move(*settings), context.clock);
  }
  return std::unique_ptr<ServiceClient>(
      new ServiceClient(std::move(endpoint), std::move(principals),
                        scheduleFromEnvironment(context.environment), std::move(breaker), context));
}

// Instance-principal credentials: a request that gets no answer, or a 401 because the token
// was refused, is sent again (with a new token after a 401) up to kPrincipalSends times.
CallOutcome ServiceClient::send(const CallDetails& details) {
  for (int sends = 1;; ++sends) {
    CallOutcome outcome = signedCall(endpoint_, details);
    if (!principals_) return outcome;
    const bool unanswered = outcome.sent && !outcome.response;
    const bool refused = outcome.response && outcome.response->statusCode == 401;
    if ((!unanswered && !refused) || sends == kPrincipalSends) return outcome;
    if (refused) context_.instancePrincipals.invalidate();
    context_.sleeper.sleepFor(kPrincipalResendWait);
  }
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
    CallOutcome outcome = send(details);
    if (breaker_) breaker_->record(judge(outcome, false));
    return outcome;
  };
  return runWithRetries(
      schedule, attempt, [&](const CallOutcome& outcome) { return judge(outcome, refused); },
      context_.sleeper, context_.random);
}

}  // namespace oci
