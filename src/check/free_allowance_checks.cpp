/*
 * Compares the configured launch with the Always Free allowance in two steps, both silent unless
 * the settings ask for Always Free only. The first judges the settings by themselves and writes
 * only failures; the second adds what the given instances already use and writes one ok or warning
 * line. Both take their limits from freeAllowance, and the verdict on use comes from
 * judgeAllowance rather than from the figures printed beside it.
 */
#include "check/free_allowance_checks.h"

#include "base/format.h"
#include "launcher/free_allowance.h"

namespace oci {
namespace {

constexpr std::string_view kTopic = "always free";

constexpr std::string_view kShapeOutside = "%s is not an Always Free shape";
constexpr std::string_view kFreeShapes =
    "set OCI_SHAPE=VM.Standard.A1.Flex (%s OCPUs and %s GB in all) or VM.Standard.E2.1.Micro "
    "(%d instances), or turn OCI_ALWAYS_FREE_ONLY off";
// OCPUs, memory, the allowance's OCPUs and memory.
constexpr std::string_view kA1TooBig =
    "OCI_OCPUS=%s and OCI_MEMORY_IN_GBS=%s alone pass the A1 allowance of %s OCPUs and %s GB";
constexpr std::string_view kA1Fitting =
    "set OCI_OCPUS=%s and OCI_MEMORY_IN_GBS=%s or less (or OCI_ALWAYS_FREE_A1_OCPUS and "
    "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS, if your account's allowance really is larger)";
constexpr std::string_view kVolumeTooBig =
    "OCI_BOOT_VOLUME_SIZE_IN_GBS=%d alone passes the %d GB of Always Free block storage";
constexpr std::string_view kVolumeFitting =
    "set it to %d or less (0 leaves the image's default, about 47 GB)";
// In use and allowed: OCPUs, memory; the instances.
constexpr std::string_view kA1Use = "%s of %s A1 OCPUs and %s of %s GB in use by %v";
constexpr std::string_view kMicroUse = "%d of %d VM.Standard.E2.1.Micro instances in use by %v";
// This note and the two verdicts below are tails appended to a usage sentence, hence the leading
// blank or semicolon.
constexpr std::string_view kUnsizedNote = " (no size listed for %v, not counted)";
constexpr std::string_view kFits = "; the launcher would launch (other volumes are not seen)";
constexpr std::string_view kWithheld = "; the launcher would withhold its launch";
constexpr std::string_view kFreeUp = "terminate or shrink one of them, or launch a smaller size";

bool freeShape(const Config& cfg) {
  return cfg.Shape == kA1FlexShape || cfg.Shape == kE2MicroShape;
}

}  // namespace

void checkAlwaysFreeSize(CheckState& state) {
  const Config& cfg = state.settings;
  if (!cfg.AlwaysFreeOnly) return;
  const FreeAllowance allowance = freeAllowance(cfg);
  const std::string ocpus = allowanceAmount(allowance.a1Ocpus);
  const std::string memory = allowanceAmount(allowance.a1MemoryInGbs);
  // A shape outside the allowance ends the check, because the size limits below are meant for the
  // free shapes.
  if (!freeShape(cfg)) {
    state.report.fail(kTopic, format(kShapeOutside, {cfg.Shape}),
                      format(kFreeShapes, {ocpus, memory, allowance.e2MicroInstances}));
    return;
  }
  // The 0 stands for nothing in use yet, so this asks whether one instance of the configured size
  // is too big by itself. There is no return afterwards: an oversized boot volume is reported in
  // the same run.
  if (cfg.Shape == kA1FlexShape && (passesAllowance(0, cfg.OCPUS, allowance.a1Ocpus) ||
                                    passesAllowance(0, cfg.MemoryInGbs, allowance.a1MemoryInGbs))) {
    state.report.fail(kTopic,
                      format(kA1TooBig, {allowanceAmount(cfg.OCPUS),
                                         allowanceAmount(cfg.MemoryInGbs), ocpus, memory}),
                      format(kA1Fitting, {ocpus, memory}));
  }
  // The size setting is judged only when no existing boot volume is named. The limit itself is
  // allowed: against 200 GB, 200 gives no line and 201 fails, while 0 never does.
  if (cfg.BootVolumeId.empty() && cfg.BootVolumeSizeInGbs > allowance.blockStorageGbs) {
    state.report.fail(kTopic,
                      format(kVolumeTooBig, {cfg.BootVolumeSizeInGbs, allowance.blockStorageGbs}),
                      format(kVolumeFitting, {allowance.blockStorageGbs}));
  }
}

void checkAlwaysFreeUse(CheckState& state, const std::vector<Instance>& instances) {
  const Config& cfg = state.settings;
  // A shape that is not free gets no line here, since checkAlwaysFreeSize already fails it.
  if (!cfg.AlwaysFreeOnly || !freeShape(cfg)) return;
  const FreeAllowance allowance = freeAllowance(cfg);
  const AllowanceUse use = allowanceUse(cfg, instances);
  // A1 use is a sum of OCPUs and memory, while Micro use is simply the number of instances, so two
  // Micro users read as 2 in use.
  std::string found =
      cfg.Shape == kA1FlexShape
          ? format(kA1Use, {allowanceAmount(use.ocpus), allowanceAmount(allowance.a1Ocpus),
                            allowanceAmount(use.memoryInGbs),
                            allowanceAmount(allowance.a1MemoryInGbs), use.users})
          : format(kMicroUse,
                   {static_cast<int64_t>(use.users.size()), allowance.e2MicroInstances, use.users});
  // Instances without a listed size are named because the totals before this note leave them out
  // and may be too low.
  if (!use.unsized.empty()) found += format(kUnsizedNote, {use.unsized});
  if (judgeAllowance(cfg, instances).withheld) {
    // A warning, not a failure: the settings may be right and only the instances present now hold
    // the launch back.
    state.report.warn(kTopic, found + std::string(kWithheld), kFreeUp);
    return;
  }
  state.report.ok(kTopic, found + std::string(kFits));
}

}  // namespace oci
