/*
 * Decides whether one more instance of the configured shape fits the free allowance.
 * judgeAllowance rejects other shapes and an oversized boot volume first, then has allowanceUse
 * total what the listed instances already take and passes that to the judge for the shape. A1 is
 * weighed by OCPUs and memory, the micro shape by number of instances. Each verdict pairs a
 * withheld flag with the text that explains it.
 */
#include "launcher/free_allowance.h"

#include <cmath>

#include "base/format.h"
#include "cloud/compute.h"
#include "notify/notifier.h"

namespace oci {
namespace {

// Sums of one-decimal settings and answers in binary floating point: 0.1 + 0.2 must not pass an
// allowance of 0.3.
constexpr double kSlack = 1e-6;

// A size no instance can have says nothing about what the instance uses.
bool anAmount(const InstanceSize& size) {
  // Finiteness matters for the totals: a single NaN added to a sum would make every later
  // comparison false, and the launch would seem to fit.
  return std::isfinite(size.ocpus) && std::isfinite(size.memoryInGBs) && size.ocpus >= 0 &&
         size.memoryInGBs >= 0;
}

std::string bootVolume(const Config& cfg, const FreeAllowance& allowance) {
  // An existing boot volume takes precedence, so a size set beside it is not mentioned.
  if (!cfg.BootVolumeId.empty()) return std::string(kBootVolumeExisting);
  if (cfg.BootVolumeSizeInGbs > 0) {
    return format(kBootVolumeSized, {cfg.BootVolumeSizeInGbs, allowance.blockStorageGbs});
  }
  return format(kBootVolumeDefault, {allowance.blockStorageGbs});
}

AllowanceVerdict judgeA1(const Config& cfg, const FreeAllowance& allowance,
                         const AllowanceUse& use) {
  const std::string ocpusUsed = allowanceAmount(use.ocpus);
  const std::string ocpusAllowed = allowanceAmount(allowance.a1Ocpus);
  const std::string memoryUsed = allowanceAmount(use.memoryInGbs);
  const std::string memoryAllowed = allowanceAmount(allowance.a1MemoryInGbs);
  const std::string ocpusAsked = allowanceAmount(cfg.OCPUS);
  const std::string memoryAsked = allowanceAmount(cfg.MemoryInGbs);
  // Either resource alone withholds the launch. With 2 OCPUs used, 2 asked and 4 allowed, the
  // OCPUs fit exactly, but too much memory still stops it.
  if (passesAllowance(use.ocpus, cfg.OCPUS, allowance.a1Ocpus) ||
      passesAllowance(use.memoryInGbs, cfg.MemoryInGbs, allowance.a1MemoryInGbs)) {
    return {true,
            format(kA1Withheld, {ocpusUsed, ocpusAllowed, memoryUsed, memoryAllowed, use.users,
                                 ocpusAsked, memoryAsked}),
            ""};
  }
  return {false,
          format(kA1Fits, {ocpusUsed, ocpusAllowed, memoryUsed, memoryAllowed, ocpusAsked,
                           memoryAsked, bootVolume(cfg, allowance)}),
          ""};
}

AllowanceVerdict judgeMicro(const Config& cfg, const FreeAllowance& allowance,
                            const AllowanceUse& use) {
  const auto inUse = static_cast<int64_t>(use.users.size());
  // The added one is the instance about to be launched: with 1 in use and 2 allowed it fits, with
  // 2 in use it does not.
  if (inUse + 1 > allowance.e2MicroInstances) {
    return {true, format(kMicroWithheld, {inUse, allowance.e2MicroInstances, use.users}), ""};
  }
  return {false,
          format(kMicroFits, {inUse, allowance.e2MicroInstances, bootVolume(cfg, allowance)}), ""};
}

}  // namespace

// Reaching the allowance exactly is not passing it: 0.1 used and 0.2 asked fit 0.3, while 0.1 and
// 0.3 do not.
bool passesAllowance(double used, double asked, double allowed) {
  return used + asked > allowed + kSlack;
}

std::string allowanceAmount(double value) {
  // Whole amounts are shown without decimals, 12 rather than 12.0. The finite and size checks keep
  // the cast to int64_t in range.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
    return format("%d", {static_cast<int64_t>(value)});
  }
  return formatOneDecimal(static_cast<float>(value));
}

FreeAllowance freeAllowance(const Config& cfg) {
  FreeAllowance allowance;
  // Zero or a negative setting keeps the default allowance.
  if (cfg.AlwaysFreeA1Ocpus > 0) allowance.a1Ocpus = cfg.AlwaysFreeA1Ocpus;
  if (cfg.AlwaysFreeA1MemoryInGbs > 0) allowance.a1MemoryInGbs = cfg.AlwaysFreeA1MemoryInGbs;
  return allowance;
}

AllowanceUse allowanceUse(const Config& cfg, const std::vector<Instance>& instances) {
  AllowanceUse use;
  for (const Instance& instance : instances) {
    // Only TERMINATED instances are left out; one that is still TERMINATING counts as use.
    if (instance.shape != cfg.Shape || instance.lifecycleState == kTerminatedState) continue;
    // Recorded before the size is looked at, so an instance of unknown size still appears among
    // the users.
    use.users.push_back(instance.displayName);
    if (cfg.Shape != kA1FlexShape) continue;
    if (!instance.size || !anAmount(*instance.size)) {
      use.unsized.push_back(instance.displayName);
      continue;
    }
    use.ocpus += instance.size->ocpus;
    use.memoryInGbs += instance.size->memoryInGBs;
  }
  return use;
}

AllowanceVerdict judgeAllowance(const Config& cfg, const std::vector<Instance>& instances) {
  if (cfg.Shape != kA1FlexShape && cfg.Shape != kE2MicroShape) {
    return {true, format(kNotFreeShape, {cfg.Shape}), ""};
  }
  const FreeAllowance allowance = freeAllowance(cfg);
  // A size equal to the allowance passes, and the size is ignored when an existing boot volume is
  // named.
  if (cfg.BootVolumeId.empty() && cfg.BootVolumeSizeInGbs > allowance.blockStorageGbs) {
    return {true, format(kBootVolumeTooBig, {cfg.BootVolumeSizeInGbs, allowance.blockStorageGbs}),
            ""};
  }
  const AllowanceUse use = allowanceUse(cfg, instances);
  AllowanceVerdict verdict =
      cfg.Shape == kA1FlexShape ? judgeA1(cfg, allowance, use) : judgeMicro(cfg, allowance, use);
  // Added to a fitting verdict as well as a withheld one, because the totals leave these instances
  // out and real use may be higher.
  if (!use.unsized.empty()) verdict.unsizedLine = format(kUnsized, {use.unsized});
  return verdict;
}

}  // namespace oci
