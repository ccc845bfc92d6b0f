#include "check/limit_checks.h"

#include <algorithm>
#include <expected>

#include "base/format.h"
#include "check/cloud_checks.h"
#include "check/shape_size.h"

namespace oci {
namespace {

constexpr std::string_view kTopic = "limits";

constexpr std::string_view kUnreadable = "the limits could not be read: %s of %s%s: %s";
constexpr std::string_view kInDomain = " in %s";
constexpr std::string_view kReadRefused = "%d %s: %s";
constexpr std::string_view kNoAvailable = "the answer has no \"available\"";
constexpr std::string_view kNoClient =
    "the limits could not be read: the Limits client could not be built";
constexpr std::string_view kUnreadableAdvice =
    "a launch may still end in LimitExceeded; the console's Limits, Quotas and Usage page shows "
    "what is available";
constexpr std::string_view kRoom = "every domain tried has room for %s (%s)";
constexpr std::string_view kShortage = "%s: %s available%s";
constexpr std::string_view kAskedFor = " of the %s asked for";
constexpr std::string_view kDomainShort = "%s (%s)";
constexpr std::string_view kSomeDomainsShort =
    "a launch in %s would end in LimitExceeded: the attempt ends there, and no domain after it "
    "is tried";
constexpr std::string_view kExceeded = "the launch would end in LimitExceeded: %s";
constexpr std::string_view kInRegion = "%s has %s available in the region";
constexpr std::string_view kInEveryDomain = "%s has %s available in every domain";
constexpr std::string_view kAtMost = "%s has at most %s available in any domain";
constexpr std::string_view kLaunchAsks = "; a launch asks for %s";
constexpr std::string_view kEveryDomainShort =
    "the launch would end in LimitExceeded in every domain: %s";
constexpr std::string_view kMakeRoom =
    "free what uses it, choose a smaller OCI_OCPUS or OCI_MEMORY_IN_GBS, or ask for a higher limit "
    "(the console's Limits, Quotas and Usage page)";
constexpr std::string_view kInUse = "the census counts %d instance(s) of %s using them%s";

std::string ocpus(double count) {
  return number(count) + (count == 1 ? " OCPU" : " OCPUs");
}
std::string gigabytes(double size) {
  return number(size) + " GB";
}

// What a launch takes of a limit, by the kind its name tells: a core count takes the OCPUs, a
// memory count the GB. A limit of another kind (an instance count, such as
// "vm-standard-e2-1-micro-count") counts in a unit its name does not tell; every launch takes
// some of it, so only nothing available is judged short of room (amount nullopt).
struct Need {
  std::optional<double> amount{};
  std::string text{};  // "4 OCPUs"; empty with no amount
};

Need needOf(const std::string& name, const LimitQuestion& q) {
  if (name.find("memory") != std::string::npos) return {q.memoryInGBs, gigabytes(q.memoryInGBs)};
  if (name.find("core") != std::string::npos || name.find("ocpu") != std::string::npos) {
    return {q.ocpus, ocpus(q.ocpus)};
  }
  return {};
}

struct Limit {
  std::string name{};
  Need need{};
  bool regional = false;
  std::vector<double> available{};  // by domain, in the question's order
};

bool hasRoom(const Limit& limit, size_t domain) {
  const double available = limit.available[domain];
  return available > 0 && (!limit.need.amount || available >= *limit.need.amount);
}

std::string shortage(const Limit& limit, size_t domain) {
  return format(kShortage,
                {limit.name, number(limit.available[domain]),
                 limit.need.amount ? format(kAskedFor, {limit.need.text}) : std::string()});
}

// The limit short of room in every domain, as one text.
std::string shortEverywhere(const Limit& limit) {
  const auto [low, high] = std::ranges::minmax(limit.available);
  std::string text = limit.regional ? format(kInRegion, {limit.name, number(low)})
                     : low == high  ? format(kInEveryDomain, {limit.name, number(low)})
                                    : format(kAtMost, {limit.name, number(high)});
  if (limit.need.amount) text += format(kLaunchAsks, {limit.need.text});
  return text;
}

LimitFinding unreadable(const std::string& name, const std::optional<std::string>& domain,
                        const std::string& why) {
  return {.verdict = Verdict::kWarn,
          .found = shortText(
              format(kUnreadable, {"GetResourceAvailability", name,
                                   domain ? format(kInDomain, {*domain}) : std::string(), why})),
          .advice = std::string(kUnreadableAdvice)};
}

// The error as the check's other reads word it: the service's status, code and message.
std::string readError(const CallError& error) {
  if (!error.apiError) return error.message();
  return format(kReadRefused, {int64_t{error.apiError->statusCode}, error.apiError->code,
                               error.apiError->message});
}

std::expected<double, LimitFinding> availableOf(const AvailabilityReader& read,
                                                const std::string& name,
                                                const std::optional<std::string>& domain) {
  const auto answer = read(name, domain);
  if (!answer) return std::unexpected(unreadable(name, domain, readError(answer.error())));
  if (!answer->available)
    return std::unexpected(unreadable(name, domain, std::string(kNoAvailable)));
  return *answer->available;
}

std::string sizeText(const LimitQuestion& q) {
  return ocpus(q.ocpus) + " and " + gigabytes(q.memoryInGBs);
}

}  // namespace

std::vector<LimitFinding> judgeLimits(const LimitQuestion& q, const AvailabilityReader& read) {
  if (q.limitNames.empty() || q.domains.empty()) return {};
  std::vector<Limit> limits;
  for (const std::string& name : q.limitNames) {
    Limit limit{.name = name, .need = needOf(name, q), .regional = isRegionalLimit(name)};
    if (limit.regional) {
      const auto available = availableOf(read, name, std::nullopt);
      if (!available) return {available.error()};
      limit.available.assign(q.domains.size(), *available);
    } else {
      for (const std::string& domain : q.domains) {
        const auto available = availableOf(read, name, domain);
        if (!available) return {available.error()};
        limit.available.push_back(*available);
      }
    }
    limits.push_back(std::move(limit));
  }

  std::vector<std::string> withRoom, short_;
  for (size_t d = 0; d < q.domains.size(); ++d) {
    std::vector<std::string> shortages;
    for (const Limit& limit : limits) {
      if (!hasRoom(limit, d)) shortages.push_back(shortage(limit, d));
    }
    if (shortages.empty()) {
      withRoom.push_back(q.domains[d]);
    } else {
      short_.push_back(format(kDomainShort, {q.domains[d], joined(shortages, "; ")}));
    }
  }
  if (short_.empty())
    return {{.verdict = Verdict::kOk, .found = format(kRoom, {sizeText(q), joined(q.limitNames)})}};
  if (!withRoom.empty()) {
    return {{.verdict = Verdict::kWarn,
             .found = format(kSomeDomainsShort, {joined(short_)}),
             .advice = setDomainsAdvice(withRoom),
             .lacksRoom = true}};
  }
  std::vector<LimitFinding> findings;
  for (const Limit& limit : limits) {
    bool anyRoom = false;
    for (size_t d = 0; d < q.domains.size(); ++d) anyRoom = anyRoom || hasRoom(limit, d);
    if (anyRoom) continue;
    findings.push_back({.verdict = Verdict::kFail,
                        .found = format(kExceeded, {shortEverywhere(limit)}),
                        .advice = std::string(kMakeRoom),
                        .lacksRoom = true});
  }
  // Each limit has room somewhere, but no domain has room in all of them.
  if (findings.empty()) {
    findings.push_back({.verdict = Verdict::kFail,
                        .found = format(kEveryDomainShort, {joined(short_)}),
                        .advice = std::string(kMakeRoom),
                        .lacksRoom = true});
  }
  return findings;
}

void checkLimits(CheckState& state) {
  if (!state.shape) return;
  const Shape& shape = *state.shape;
  const Config& cfg = state.settings;
  LimitQuestion question{
      .limitNames = shape.quotaNames, .ocpus = cfg.OCPUS, .memoryInGBs = cfg.MemoryInGbs};
  // A fixed shape counts as its own size, whatever OCI_OCPUS says.
  if (!isFlexible(shape)) {
    question.ocpus = shape.ocpus.value_or(question.ocpus);
    question.memoryInGBs = shape.memoryInGBs.value_or(question.memoryInGBs);
  }
  // Domains the tenancy does not list are left to the domains check.
  for (const std::string& d : triedDomains(state)) {
    if (std::ranges::find(state.listedDomains, d) != state.listedDomains.end()) {
      question.domains.push_back(d);
    }
  }
  if (question.limitNames.empty() || question.domains.empty()) return;
  if (!state.limits) {
    state.report.warn(kTopic, kNoClient, kUnreadableAdvice);
    return;
  }
  const auto findings =
      judgeLimits(question, [&](const std::string& name, const std::optional<std::string>& domain) {
        return GetResourceAvailability(*state.limits, name, cfg.TenancyID, domain);
      });
  bool lacksRoom = false;
  for (const LimitFinding& f : findings) {
    lacksRoom = lacksRoom || f.lacksRoom;
    if (f.verdict == Verdict::kOk) state.report.ok(kTopic, f.found);
    if (f.verdict == Verdict::kWarn) state.report.warn(kTopic, f.found, f.advice);
    if (f.verdict == Verdict::kFail) state.report.fail(kTopic, f.found, f.advice);
  }
  if (!lacksRoom || !state.censusCounted) return;
  std::vector<std::string> counted;
  for (const Instance& i : *state.censusCounted) {
    counted.push_back(format("%s (%s)", {i.displayName, i.lifecycleState}));
  }
  state.report.ok(kTopic,
                  format(kInUse, {int64_t(counted.size()), cfg.Shape,
                                  counted.empty() ? std::string() : ": " + joined(counted)}));
}

}  // namespace oci
