#include "check/cloud_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/format.h"
#include "check/capacity_checks.h"
#include "check/free_allowance_checks.h"
#include "check/limit_checks.h"
#include "check/nearest.h"
#include "check/shape_checks.h"
#include "cloud/compute.h"
#include "cloud/identity.h"
#include "launcher/census.h"
#include "notify/ntfy.h"

namespace oci {
namespace {

constexpr std::string_view kReadRefused = "%d %s: %s";
constexpr std::string_view kNotFound = "%s is not found or not visible (%s)";
constexpr std::string_view kAgainLater =
    "run the check again in a few minutes; if it fails the same way, the service's message here "
    "says what it refused";

// What to do about an object the service did not show: a wrong OCID, another region's, or
// one the user's policies hide.
std::string notFoundAdvice(CheckState& state, std::string_view variable, const std::string& ocid) {
  std::string advice = format("copy the OCID into %s from the console", {variable});
  if (const auto named = regionOfOcid(ocid)) {
    RegionDirectory& regions = state.services.regions;
    const std::string theirs = regions.knownIdentifier(*named).value_or(*named);
    const std::string ours = regions.knownIdentifier(state.region).value_or(state.region);
    if (asciiLower(theirs) != asciiLower(ours)) {
      return format(
          "its OCID names region %s but the launcher calls %s: use one from %s, or set "
          "the region to %s",
          {theirs, ours, ours, theirs});
    }
  }
  return advice + ", in region " + state.region +
         ", and make sure the user's policies let it read it";
}

// The causes of a refused signature not ruled out by the checks before, in order of likelihood.
std::string refusalCauses(const CheckState& state) {
  if (state.source == CredentialSource::kInstancePrincipals) {
    return "the instance's security token was refused: make sure a dynamic group holds this "
           "instance and a policy lets it manage instances in the tenancy";
  }
  const bool settings = state.source == CredentialSource::kSettings;
  std::vector<std::string> causes;
  if (!state.fingerprintMatches) {
    causes.push_back(settings ? "OCI_KEY_FINGERPRINT is not the key's"
                              : "the fingerprint is not the key's");
  }
  causes.push_back(settings ? "OCI_USER_ID is not the user the key belongs to"
                            : "user is not the user the key belongs to");
  causes.push_back(settings ? "OCI_TENANCY_ID is not that user's tenancy"
                            : "tenancy is not that user's tenancy");
  causes.push_back("the key's public half is not uploaded for that user (Profile > API keys)");
  if (!state.clockWithinLimit) causes.push_back("the local clock is more than 5 minutes off");
  std::string text = "likely, in this order: ";
  for (size_t i = 0; i < causes.size(); ++i) {
    text += format("%d) %s", {int64_t(i + 1), causes[i]});
    if (i + 1 < causes.size()) text += "; ";
  }
  return text;
}

// A signed ListAvailabilityDomains: whether the service accepts the signature.
bool checkAuthentication(CheckState& state) {
  auto domains = ListAvailabilityDomains(*state.identity, state.settings.TenancyID);
  if (!domains && domains.error().apiError) {
    const ApiError& refused = *domains.error().apiError;
    const std::string found = shortServiceError(refused);
    if (refused.statusCode == 401) {
      state.report.fail("authentication", found, refusalCauses(state));
    } else if (refused.statusCode == 404) {
      state.report.fail("authentication", found,
                        "OCI_TENANCY_ID is not found or not visible to the user: copy the "
                        "tenancy's OCID (Profile > Tenancy)");
    } else {
      state.report.fail("authentication", found, std::string(kAgainLater));
    }
    return false;
  }
  if (!domains) {
    state.report.fail("authentication", shortCallError(domains.error()), std::string(kAgainLater));
    return false;
  }
  state.listedDomains = std::move(*domains);
  state.report.ok("authentication",
                  format("the signed ListAvailabilityDomains was accepted (%d domains)",
                         {int64_t(state.listedDomains.size())}));
  return true;
}

void checkDomains(CheckState& state) {
  const std::vector<std::string>& configured = state.settings.AvailabilityDomains;
  if (configured.empty()) {
    state.report.ok("domains", "none set: the launcher walks all, in this order: " +
                                   joined(state.listedDomains));
    return;
  }
  bool allFound = true;
  for (const std::string& name : configured) {
    // An empty item has its own line (settings_checks.h).
    if (name.empty()) continue;
    if (std::ranges::find(state.listedDomains, name) != state.listedDomains.end()) continue;
    allFound = false;
    const auto question = didYouMean(name, state.listedDomains);
    state.report.fail(
        "domains",
        format("%q is not one of the tenancy's domains (%s)", {name, joined(state.listedDomains)}),
        question ? format("set OCI_AVAILABILITY_DOMAIN to the exact name: %s", {*question})
                 : std::string("leave OCI_AVAILABILITY_DOMAIN empty to walk them all"));
  }
  std::vector<std::string> named;
  std::ranges::copy_if(configured, std::back_inserter(named),
                       [](const std::string& name) { return !name.empty(); });
  if (allFound && !named.empty()) state.report.ok("domains", joined(named) + " exist");
}

void checkSubnet(CheckState& state) {
  const std::string& id = state.settings.SubnetID;
  if (id.empty()) {
    state.report.fail("subnet", "OCI_SUBNET_ID is not set: every launch needs a subnet",
                      "set OCI_SUBNET_ID to the OCID of a subnet of your VCN (Networking > "
                      "Virtual cloud networks > your VCN > Subnets)");
    return;
  }
  auto subnet = GetSubnet(*state.compute, id);
  if (!subnet) return reportReadFailure(state, "subnet", "OCI_SUBNET_ID", id, subnet.error());
  if (subnet->lifecycleState != kAvailable) {
    state.report.fail("subnet", format("%s is %s", {id, subnet->lifecycleState}),
                      "use an AVAILABLE subnet");
    return;
  }
  const std::string publicIps =
      subnet->prohibitPublicIpOnVnic ? "forbids public IPs" : "allows public IPs";
  // The service refuses every launch that asks a private subnet for a public IP (400), which the
  // launcher would report at each attempt as any other refusal.
  if (state.settings.AssignPublicIP && subnet->prohibitPublicIpOnVnic) {
    state.report.fail("subnet",
                      format("%s forbids public IPs, but OCI_ASSIGN_PUBLIC_IP is true: every "
                             "launch will be refused with 400",
                             {id}),
                      "set OCI_ASSIGN_PUBLIC_IP=false, or use a public subnet");
    return;
  }
  if (!subnet->availabilityDomain.empty()) {
    const auto& tried = triedDomains(state);
    const bool onlyItsOwn = !tried.empty() && std::ranges::all_of(tried, [&](const std::string& d) {
      return d == subnet->availabilityDomain;
    });
    if (!onlyItsOwn) {
      state.report.fail("subnet",
                        format("%s lies in %s only, but the launcher tries %s",
                               {id, subnet->availabilityDomain, joined(tried)}),
                        format("set OCI_AVAILABILITY_DOMAIN=%s, or use a regional subnet",
                               {subnet->availabilityDomain}));
      return;
    }
  }
  state.report.ok("subnet", format("%s (%s) is %s, %s", {id, subnet->cidrBlock,
                                                         subnet->availabilityDomain.empty()
                                                             ? std::string("regional")
                                                             : "in " + subnet->availabilityDomain,
                                                         publicIps}));
}

void checkBootVolume(CheckState& state) {
  const Config& cfg = state.settings;
  if (cfg.BootVolumeId.empty()) return;
  auto volume = GetBootVolume(*state.compute, cfg.BootVolumeId);
  if (!volume) {
    return reportReadFailure(state, "boot volume", "OCI_BOOT_VOLUME_ID", cfg.BootVolumeId,
                             volume.error());
  }
  if (volume->lifecycleState != kAvailable) {
    state.report.fail("boot volume", format("%s is %s", {cfg.BootVolumeId, volume->lifecycleState}),
                      "use an AVAILABLE boot volume that no instance uses");
    return;
  }
  const auto& tried = triedDomains(state);
  const bool onlyItsOwn = std::ranges::all_of(
      tried, [&](const std::string& d) { return d == volume->availabilityDomain; });
  if (!onlyItsOwn) {
    state.report.fail("boot volume",
                      format("%s lies in %s, but the launcher tries %s",
                             {cfg.BootVolumeId, volume->availabilityDomain, joined(tried)}),
                      format("set OCI_AVAILABILITY_DOMAIN=%s", {volume->availabilityDomain}));
    return;
  }
  state.report.ok("boot volume",
                  format("%s (%d GB) is AVAILABLE in %s",
                         {cfg.BootVolumeId, volume->sizeInGBs, volume->availabilityDomain}));
}

void checkCensus(CheckState& state) {
  const Config& cfg = state.settings;
  const auto instances = ListInstances(*state.compute, cfg.TenancyID);
  if (!instances) {
    state.report.fail("census", shortCallError(instances.error()), std::string(kAgainLater));
    return;
  }
  checkAlwaysFreeUse(state, *instances);
  state.censusCounted = countedInstances(cfg, *instances);
  std::vector<std::string> counted;
  for (const Instance& i : *state.censusCounted) {
    counted.push_back(format("%s (%s)", {i.displayName, i.lifecycleState}));
  }
  const std::string found = format("%d instance(s) of %s count against OCI_MAX_INSTANCES=%d%s",
                                   {int64_t(counted.size()), cfg.Shape, cfg.MaxInstances,
                                    counted.empty() ? std::string() : ": " + joined(counted)});
  if (checkExistingInstances(cfg, *instances).empty()) {
    state.report.ok("census", found + "; the launcher would launch");
    return;
  }
  state.report.fail("census", found + "; the launcher would stop before launching",
                    "terminate one of them, or raise OCI_MAX_INSTANCES");
}

// The shortest numeral that reads back as `value`: as a 32-bit float when it is one (the
// settings are), so that OCI_OCPUS=1e30 shows as 1e+30 and not as the double's digits.
std::string shortestNumeral(double value) {
  std::array<char, 64> text{};
  const bool isFloat = std::abs(value) <= std::numeric_limits<float>::max() &&
                       static_cast<double>(static_cast<float>(value)) == value;
  const auto written = isFloat ? std::to_chars(text.begin(), text.end(), static_cast<float>(value))
                               : std::to_chars(text.begin(), text.end(), value);
  return std::string(text.begin(), written.ptr);
}

}  // namespace

std::string setDomainsAdvice(const std::vector<std::string>& domains) {
  return "set OCI_AVAILABILITY_DOMAIN=" + joined(domains, ",");
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text.empty() ? "none" : text;
}

std::string number(double value) {
  // Beyond 2^53 a double holds whole numbers only, and not every one of them; such a value is
  // shown as the shortest numeral that reads back as it (1e+30), never cast to an integer,
  // which it may not fit.
  constexpr double kExactWhole = 9007199254740992.0;
  if (!std::isfinite(value)) return formatOneDecimal(static_cast<float>(value));
  if (std::abs(value) >= kExactWhole) return shortestNumeral(value);
  // The service's bounds and the settings are whole or one-decimal numbers.
  return value == std::floor(value) ? format("%d", {static_cast<int64_t>(value)})
                                    : formatOneDecimal(static_cast<float>(value));
}

void reportReadFailure(CheckState& state, std::string_view topic, std::string_view variable,
                       const std::string& ocid, const CallError& failure) {
  // A read names the service's status, code and message without the service's name.
  const std::string error =
      failure.apiError ? format(kReadRefused, {int64_t{failure.apiError->statusCode},
                                               failure.apiError->code, failure.apiError->message})
                       : failure.message();
  if (failure.apiError && failure.apiError->statusCode == 404) {
    state.report.fail(topic, shortText(format(kNotFound, {ocid, error})),
                      notFoundAdvice(state, variable, ocid));
    return;
  }
  state.report.fail(topic, shortText(error), std::string(kAgainLater));
}

// The domains the launcher will try: the settings' or, when they name none, all listed.
const std::vector<std::string>& triedDomains(const CheckState& state) {
  return state.settings.AvailabilityDomains.empty() ? state.listedDomains
                                                    : state.settings.AvailabilityDomains;
}

std::optional<std::string> regionOfOcid(std::string_view ocid) {
  // ocid1.<resource type>.<realm>.<region>.<unique part>
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t dot = ocid.find('.'); parts.size() < 4; dot = ocid.find('.', start)) {
    if (dot == std::string_view::npos) return std::nullopt;
    parts.push_back(ocid.substr(start, dot - start));
    start = dot + 1;
  }
  if (!parts[0].starts_with("ocid") || parts[3].empty()) return std::nullopt;
  return std::string(parts[3]);
}

void checkCloud(CheckState& state) {
  if (!checkAuthentication(state)) return;
  checkDomains(state);
  checkSubnet(state);
  if (state.settings.BootVolumeId.empty() && state.settings.ImageID.empty()) {
    state.report.fail("image",
                      "OCI_IMAGE_ID is not set, nor OCI_BOOT_VOLUME_ID: the launcher has nothing "
                      "to boot from",
                      "set OCI_IMAGE_ID to the OCID of an image for your shape (Compute > "
                      "Images, or the image list of your region)");
  } else {
    checkImageAndShape(state);
  }
  checkCapacity(state);
  checkBootVolume(state);
  checkCensus(state);
  checkLimits(state);
}

}  // namespace oci
