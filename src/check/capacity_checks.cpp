/*
 * Adds a capacity line to the check's report for each domain the launcher would try. checkCapacity
 * first collects the capacity reports of those domains, one call after another, and only then
 * judges them, because the advice for a domain without the hardware draws on the other domains'
 * answers. hardwareAdvice may send further calls for listed domains that were not tried. Room for
 * the shape is reported as ok and every other outcome as a warning.
 */
#include "check/capacity_checks.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "check/cloud_checks.h"
#include "cloud/capacity_report.h"

namespace oci {
namespace {

constexpr std::string_view kTopic = "capacity";

constexpr std::string_view kHasRoom = "%s: AVAILABLE for %s now%s";
constexpr std::string_view kOutOfHost = "%s: OUT_OF_HOST_CAPACITY for %s now";
constexpr std::string_view kWaits =
    "nothing to fix: this is why the launcher waits; it launches there once OCI has room";
constexpr std::string_view kNoHardware =
    "%s: HARDWARE_NOT_SUPPORTED: the domain has no hosts for %s, and a launch there ends the "
    "attempt with an error";
constexpr std::string_view kChooseShape = "choose an OCI_SHAPE the region's domains have hosts for";
constexpr std::string_view kOtherStatus = "%s: the capacity report says %q for %s";
constexpr std::string_view kFailed = "%s: %s";
constexpr std::string_view kLaunchesAnyway =
    "nothing to fix for launching: without a clear report the launcher launches there as usual; "
    "run the check again in a few minutes to see the domain's capacity";

// The shape and the size the report was asked about, as the lines tell it.
std::string sizeAsked(const Config& cfg) {
  // A shape that is not sized by OCPUs and memory is told by its name alone, without those two
  // settings.
  if (!sizedByOcpusAndMemory(cfg.Shape)) return cfg.Shape;
  return format("%s with %s OCPUs and %s GB",
                {cfg.Shape, number(cfg.OCPUS), number(cfg.MemoryInGbs)});
}

using Asked = std::pair<std::string, CallResult<CapacityReport>>;

// A failed call is stored beside its domain like a good one, so one failure does not cost the
// remaining domains their answers. The results keep the order of `domains`.
std::vector<Asked> ask(CheckState& state, const std::vector<std::string>& domains) {
  std::vector<Asked> reports;
  for (const std::string& domain : domains) {
    reports.emplace_back(domain,
                         CreateComputeCapacityReport(*state.compute, state.settings, domain));
  }
  return reports;
}

// The domains whose report clearly says the shape's hardware is there.
std::vector<std::string> withHardware(const std::vector<Asked>& reports) {
  std::vector<std::string> domains;
  for (const auto& [domain, report] : reports) {
    // A failed call shows neither that the hardware is there nor that it is missing, so the domain
    // is not recommended.
    if (!report) continue;
    const HostCapacity capacity = hostCapacity(*report);
    // A full domain counts too: it has hosts for the shape, only no room on them now.
    if (capacity == HostCapacity::kHasCapacity || capacity == HostCapacity::kOutOfHostCapacity) {
      domains.push_back(domain);
    }
  }
  return domains;
}

// What to set when a tried domain lacks the hardware: the tried domains that have it, else the
// region's other domains that do.
std::string hardwareAdvice(CheckState& state, const std::vector<Asked>& tried) {
  std::vector<std::string> domains = withHardware(tried);
  // More requests are sent only when no tried domain has the hardware.
  if (domains.empty()) {
    std::vector<std::string> untried;
    for (const std::string& d : state.listedDomains) {
      // Compares by domain name and skips a tried domain even if its call failed, so it is not
      // asked again here.
      if (std::ranges::find(tried, d, &Asked::first) == tried.end()) untried.push_back(d);
    }
    domains = withHardware(ask(state, untried));
  }
  // Still empty when no listed domain is left to ask, or none of the others clearly has the
  // hardware; then the advice is to change the shape.
  if (domains.empty()) return std::string(kChooseShape);
  return setDomainsAdvice(domains);
}

}  // namespace

void checkCapacity(CheckState& state) {
  const std::string asked = sizeAsked(state.settings);
  // The whole set must be complete before the first line is written. If A lacks the hardware and B
  // is merely full, the advice on A's line names B, though B is judged later.
  const std::vector<Asked> reports = ask(state, triedDomains(state));
  for (const auto& [domain, report] : reports) {
    if (!report) {
      state.report.warn(kTopic, format(kFailed, {domain, shortCallError(report.error())}),
                        kLaunchesAnyway);
      continue;
    }
    switch (hostCapacity(*report)) {
      case HostCapacity::kHasCapacity: {
        // The count is optional; without it the line simply ends after "now".
        const std::string count = report->availableCount
                                      ? format(" (room for %s)", {number(*report->availableCount)})
                                      : std::string();
        state.report.ok(kTopic, format(kHasRoom, {domain, asked, count}));
        break;
      }
      case HostCapacity::kOutOfHostCapacity:
        state.report.warn(kTopic, format(kOutOfHost, {domain, asked}), kWaits);
        break;
      case HostCapacity::kHardwareNotSupported:
        state.report.warn(kTopic, format(kNoHardware, {domain, state.settings.Shape}),
                          hardwareAdvice(state, reports));
        break;
      case HostCapacity::kUnknown:
        // %q shows the status as it was received, quoted, so an unfamiliar value can be read from
        // the line.
        state.report.warn(kTopic, format(kOtherStatus, {domain, report->availabilityStatus, asked}),
                          kLaunchesAnyway);
        break;
    }
  }
}

}  // namespace oci
