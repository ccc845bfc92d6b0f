#include "check/network_checks.h"

#include "base/format.h"
#include "check/nearest.h"
#include "http/http_date.h"
#include "http/trust_anchors.h"
#include "http/user_info.h"
#include "launcher/prepare_attempt.h"

namespace oci {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The variables libcurl takes an https:// URL's proxy from, in its order (curl_transport.h).
constexpr std::string_view kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY",
                                                "all_proxy"};
constexpr std::string_view kNoProxyVariables[] = {"NO_PROXY", "no_proxy"};

void checkRegion(CheckState& state) {
  RegionDirectory& regions = state.services.regions;
  if (auto identifier = regions.knownIdentifier(state.region)) {
    state.report.ok("region", *identifier == state.region
                                  ? *identifier
                                  : format("%s (from %q)", {*identifier, state.region}));
    return;
  }
  std::vector<std::string> known;
  for (std::string_view id : RegionDirectory::builtInIdentifiers()) known.emplace_back(id);
  const std::string question = didYouMean(state.region, known).value_or("");
  state.report.warn(
      "region",
      format("%q is no region this program knows; its hosts are formed from it as "
             "given",
             {state.region}),
      format("check the region (%s): %s", {state.source == CredentialSource::kSettings
                                               ? "OCI_REGION"
                                               : "OCI_REGION or the configuration file's region",
                                           question}));
}

// With instance principals the launcher calls the instance's own region, whatever OCI_REGION
// says; OCI_REGION then only names the region in the notifications.
void checkInstanceRegion(CheckState& state) {
  RegionDirectory& regions = state.services.regions;
  const std::string& configured = state.settings.Region;
  const std::string own = regions.knownIdentifier(state.region).value_or(state.region);
  if (!configured.empty() && regions.knownIdentifier(configured).value_or(configured) != own) {
    state.report.warn(
        "region",
        format("OCI_REGION is %s, but instance principals launch in this "
               "instance's own region, %s; the notifications would name %s",
               {configured, own, configured}),
        format("set OCI_REGION=%s, or run the launcher on an instance in %s", {own, configured}));
    return;
  }
  state.report.ok("region", format("%s, the instance's own, from its metadata service", {own}));
}

void checkProxy(CheckState& state) {
  const Environment& environment = state.services.environment;
  std::string bypass;
  for (std::string_view name : kNoProxyVariables) {
    if (auto value = environment.get(name); value && !value->empty()) {
      bypass = format(", except for the hosts %s=%s names", {name, *value});
      break;
    }
  }
  for (std::string_view name : kProxyVariables) {
    if (auto value = environment.get(name); value && !value->empty()) {
      state.report.ok("proxy", format("%s=%s%s", {name, withoutUserInfo(*value), bypass}));
      return;
    }
  }
  state.report.ok("proxy", "none: the hosts are reached directly");
}

// False when the transport could not make any TLS connection with the anchors given.
bool checkTrustAnchors(CheckState& state) {
  const auto path = state.services.environment.get(kCertsPathVariable);
  if (!path) {
    state.report.ok("trust anchors", "the system's certificate store");
    return true;
  }
  auto anchors = readTrustAnchors(*path);
  if (!anchors) {
    state.report.fail("trust anchors", anchors.error().message(),
                      "point OCI_DEFAULT_CERTS_PATH at a PEM or DER certificate file, or unset "
                      "it to use the system's store");
    return false;
  }
  size_t count = 0;
  for (size_t at = anchors->find("-----BEGIN"); at != std::string::npos;
       at = anchors->find("-----BEGIN", at + 1)) {
    ++count;
  }
  state.report.ok("trust anchors",
                  format("%d certificate(s) from %s=%s, in place of the system's store",
                         {int64_t(count), kCertsPathVariable, *path}));
  return true;
}

std::string reachAdvice(TransportFailure failure) {
  if (failure == TransportFailure::kOther) {
    return "the TLS connection failed: a proxy that inspects TLS needs its CA certificate in "
           "OCI_DEFAULT_CERTS_PATH; otherwise check the proxy variables (https_proxy, NO_PROXY) "
           "and the clock";
  }
  return "check the network, the proxy variables (https_proxy, NO_PROXY) and the region's name";
}

std::string clientAdvice(const CheckState& state) {
  if (state.source == CredentialSource::kInstancePrincipals) {
    return "instance principals work only on an OCI instance: the message says which step "
           "failed (its metadata service at 169.254.169.254, or the token from the auth "
           "service)";
  }
  return "fill the value the message names";
}

// An unsigned GET of the host's root. The answer, when one came.
// `unreached` is the verdict when no answer came.
std::optional<HttpResponse> reach(CheckState& state, std::string_view service,
                                  const std::string& host, Verdict unreached = Verdict::kFail) {
  const auto started = state.services.clock.steadyNow();
  auto answer = state.services.transport.send(
      HttpRequest{"GET", "https://" + host + "/", {}, std::nullopt, kReachTimeLimit});
  const auto took = duration_cast<milliseconds>(state.services.clock.steadyNow() - started);
  if (!answer) {
    const std::string found =
        format("%s: no answer after %d ms: %v", {host, int64_t(took.count()), answer.error()});
    if (unreached == Verdict::kWarn) {
      state.report.warn(service, found, reachAdvice(answer.error().failure()));
    } else {
      state.report.fail(service, found, reachAdvice(answer.error().failure()));
    }
    return std::nullopt;
  }
  state.report.ok(service,
                  format("%s answered over trusted TLS in %d ms", {host, int64_t(took.count())}));
  return std::move(*answer);
}

std::string describe(seconds offset) {
  const int64_t total = offset.count() < 0 ? -offset.count() : offset.count();
  const std::string amount =
      total >= 60 ? format("%d min %d s", {total / 60, total % 60}) : format("%d s", {total});
  return format("the local clock is %s %s the service's",
                {amount, offset.count() > 0 ? "behind" : "ahead of"});
}

void checkClock(CheckState& state, const HttpResponse& answer) {
  const auto offset = clockOffset(answer, state.services.clock.wallNow());
  if (!offset) {
    state.report.warn("clock", "the service's answer carried no readable Date",
                      "make sure the clock is synchronised (timedatectl set-ntp true)");
    return;
  }
  const seconds size{offset->count() < 0 ? -offset->count() : offset->count()};
  if (size > kClockRefused) {
    state.report.fail("clock",
                      describe(*offset) + "; OCI refuses signatures more than 5 minutes off",
                      "set the clock right and keep it synchronised (timedatectl set-ntp true)");
    return;
  }
  state.clockWithinLimit = true;
  if (size > kClockWarned) {
    state.report.warn("clock", describe(*offset) + " (OCI refuses more than 5 minutes)",
                      "keep the clock synchronised (timedatectl set-ntp true)");
    return;
  }
  state.report.ok("clock", size.count() == 0 ? std::string("agrees with the service's Date")
                                             : format("within %d s of the service's Date",
                                                      {int64_t(size.count())}));
}

std::string hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  return std::string(scheme == std::string_view::npos ? url : url.substr(scheme + 3));
}

// "GetSubnet: no answer within 6 s (…); asking once more".
std::string retryNotice(const std::string& operation, const CallOutcome& before) {
  const std::string what = before.response() != nullptr
                               ? "answered " + before.response()->statusText
                               : format("no answer within %d s (%v)",
                                        {int64_t(kCheckCallTimeLimit.count()),
                                         before.noAnswer() ? before.noAnswer()->error : Error("")});
  return format("%s %s; asking once more", {operation, what});
}

bool buildClients(CheckState& state) {
  auto compute = ServiceClient::create(Service::kCompute, state.choice->signer, state.services);
  if (!compute) {
    state.report.fail("clients", format(kComputeClientFailed, {compute.error()}),
                      clientAdvice(state));
    return false;
  }
  auto identity = ServiceClient::create(Service::kIdentity, state.choice->signer, state.services);
  if (!identity) {
    state.report.fail("clients", format(kIdentityClientFailed, {identity.error()}),
                      clientAdvice(state));
    return false;
  }
  state.compute = std::move(*compute);
  state.identity = std::move(*identity);
  // The launcher never calls Limits: a client that cannot be built leaves its check a warning.
  if (auto limits = ServiceClient::create(Service::kLimits, state.choice->signer, state.services)) {
    state.limits = std::move(*limits);
  }
  for (ServiceClient* client : {state.compute.get(), state.identity.get(), state.limits.get()}) {
    if (client == nullptr) continue;
    client->limitCalls(
        {.maxAttempts = kCheckCallAttempts,
         .perAttempt = kCheckCallTimeLimit,
         .deadline = state.startedAt + kCloudTimeBudget,
         .beforeRetry = [&state, client](const CallDetails& call, const CallOutcome& before) {
           state.report.wait(client->endpoint().serviceName,
                             retryNotice(call.operationName, before));
         }});
  }
  return true;
}

}  // namespace

std::optional<seconds> clockOffset(const HttpResponse& answer,
                                   std::chrono::system_clock::time_point localNow) {
  const auto date = findHeader(answer.headers, "Date");
  if (!date) return std::nullopt;
  const auto parsed = parseHttpDate(*date);
  if (!parsed) return std::nullopt;
  // The Date has whole seconds: only whole seconds of difference mean anything.
  return std::chrono::floor<seconds>(parsed->instant) - std::chrono::floor<seconds>(localNow);
}

bool checkRegionAndNetwork(CheckState& state) {
  std::string identityHost, computeHost, limitsHost;
  if (state.source == CredentialSource::kInstancePrincipals) {
    // The region is the instance's own, learnt from its metadata service while the clients are
    // built (which obtains the security token); the hosts are the clients'.
    if (!buildClients(state)) return false;
    identityHost = hostOf(state.identity->endpoint().host);
    computeHost = hostOf(state.compute->endpoint().host);
    if (state.limits) limitsHost = hostOf(state.limits->endpoint().host);
    // "iaas.<region>.<realm domain>"
    const size_t first = computeHost.find('.');
    state.region = computeHost.substr(first + 1, computeHost.find('.', first + 1) - first - 1);
    checkInstanceRegion(state);
  } else {
    auto region = state.choice->credentials->region();
    state.region = region ? *region : std::string();
    checkRegion(state);
    identityHost = state.services.regions.host(Service::kIdentity, state.region);
    computeHost = state.services.regions.host(Service::kCompute, state.region);
    limitsHost = state.services.regions.host(Service::kLimits, state.region);
  }
  state.report.ok("hosts", format("Identity %s, Compute %s%s",
                                  {identityHost, computeHost,
                                   limitsHost.empty() ? std::string() : ", Limits " + limitsHost}));
  checkProxy(state);
  if (!checkTrustAnchors(state)) return false;
  const auto identityAnswer = reach(state, "Identity", identityHost);
  const auto computeAnswer = reach(state, "Compute", computeHost);
  // Only the check reads the limits: a Limits host out of reach is a warning.
  if (!limitsHost.empty()) reach(state, "Limits", limitsHost, Verdict::kWarn);
  const auto& dated = identityAnswer ? identityAnswer : computeAnswer;
  if (dated) checkClock(state, *dated);
  if (!identityAnswer || !computeAnswer) return false;
  return state.compute || buildClients(state);
}

}  // namespace oci
