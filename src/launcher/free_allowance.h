// The Always Free guard (OCI_ALWAYS_FREE_ONLY): before a launch, what the tenancy already uses
// of the Always Free allowance of the configured shape, from the instances the census listed
// (no call of its own), and whether the launch would take it past the allowance. A paid account
// is billed for the excess, and a launcher left running for weeks must not run up that bill.
//
// What it knows and what it does not: OCPUs and memory of A1 instances from their "shapeConfig";
// the number of E2.1.Micro instances; of block storage, only the boot volume this launch asks
// for. Other volumes (boot volumes of the instances already there, block volumes) take calls the
// launcher does not make, so they are not counted: a launch is withheld only for what is known
// to pass the allowance. An A1 instance whose size the listing does not give counts as nothing,
// with a line that says so (a bad answer never stops a launch that would otherwise go).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/compute_results.h"
#include "settings/config.h"

namespace oci {

// Oracle's Always Free allowance, with the month it was last verified. A1 was 4 OCPUs and 24 GB
// until June 2026; an account whose allowance differs overrides the A1 figures with
// OCI_ALWAYS_FREE_A1_OCPUS and OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS.
inline constexpr double kA1OcpusVerified2026_06 = 2;
inline constexpr double kA1MemoryInGbsVerified2026_06 = 12;
inline constexpr int64_t kE2MicroInstancesVerified2026_06 = 2;
inline constexpr int64_t kBlockStorageGbsVerified2026_06 = 200;  // boot volumes included

inline constexpr std::string_view kA1FlexShape = "VM.Standard.A1.Flex";
inline constexpr std::string_view kE2MicroShape = "VM.Standard.E2.1.Micro";

// The allowance the guard holds a launch to: the figures above, the A1 ones replaced by the
// settings' when those are not 0.
struct FreeAllowance {
  double a1Ocpus = kA1OcpusVerified2026_06;
  double a1MemoryInGbs = kA1MemoryInGbsVerified2026_06;
  int64_t e2MicroInstances = kE2MicroInstancesVerified2026_06;
  int64_t blockStorageGbs = kBlockStorageGbsVerified2026_06;
};
FreeAllowance freeAllowance(const Config& cfg);

// Whether `asked` beside `used` passes `allowed`; a sum that meets it exactly fits.
bool passesAllowance(double used, double asked, double allowed);

// What the instances already use of the allowance of cfg.Shape: every instance of that shape
// (exactly, as the census compares) whose state is not "TERMINATED". An A1 size that is negative
// or not finite counts as not given.
struct AllowanceUse {
  double ocpus = 0;                  // A1: the sizes the listing gave, added up
  double memoryInGbs = 0;            // likewise
  std::vector<std::string> users;    // their display names, in list order
  std::vector<std::string> unsized;  // A1: those whose size the listing did not give
};
AllowanceUse allowanceUse(const Config& cfg, const std::vector<Instance>& instances);

// The guard's verdict: one line, and whether the launch is withheld. The first that applies:
//   a shape outside the allowance:      withheld, kNotFreeShape
//   a boot volume larger than 200 GB:   withheld, kBootVolumeTooBig
//   A1 past its OCPUs or its memory:    withheld, kA1Withheld
//   a third E2.1.Micro:                 withheld, kMicroWithheld
//   otherwise the launch goes:          kA1Fits or kMicroFits
// `unsizedLine` is kUnsized when an A1 instance's size is unknown, else "".
struct AllowanceVerdict {
  bool withheld = false;
  std::string line;
  std::string unsizedLine;
};
AllowanceVerdict judgeAllowance(const Config& cfg, const std::vector<Instance>& instances);

// The verdict's lines. Amounts are whole numbers or have one decimal.
inline constexpr std::string_view kNotFreeShape =
    "Always Free guard: launch withheld: %s is not an Always Free shape (those are "
    "VM.Standard.A1.Flex and VM.Standard.E2.1.Micro)";
// Size asked for, block storage allowance.
inline constexpr std::string_view kBootVolumeTooBig =
    "Always Free guard: launch withheld: a boot volume of %d GB is more than the %d GB of Always "
    "Free block storage";
// OCPUs in use and allowed, memory in use and allowed, the instances, OCPUs and memory asked.
inline constexpr std::string_view kA1Withheld =
    "Always Free guard: launch withheld: %s of %s A1 OCPUs and %s of %s GB already in use by %v; "
    "this launch asks for %s OCPUs and %s GB";
// In use, allowed, the instances.
inline constexpr std::string_view kMicroWithheld =
    "Always Free guard: launch withheld: %d of %d VM.Standard.E2.1.Micro instances already in use "
    "by %v";
// As kA1Withheld without the instances, then the boot volume (kBootVolume…).
inline constexpr std::string_view kA1Fits =
    "Always Free guard: %s of %s A1 OCPUs and %s of %s GB in use; this launch asks for %s OCPUs "
    "and %s GB and %s";
// In use, allowed, then the boot volume (kBootVolume…).
inline constexpr std::string_view kMicroFits =
    "Always Free guard: %d of %d VM.Standard.E2.1.Micro instances in use; this launch asks for "
    "one more and %s";
// The boot volume a launch that goes asks for, with the block storage allowance.
inline constexpr std::string_view kBootVolumeSized =
    "a %d GB boot volume of the %d GB block storage (other volumes are not seen)";
inline constexpr std::string_view kBootVolumeDefault =
    "a boot volume of the image's default size (about 47 GB for platform images) of the %d GB "
    "block storage (other volumes are not seen)";
inline constexpr std::string_view kBootVolumeExisting = "boots from OCI_BOOT_VOLUME_ID";
// The A1 instances the listing gave no size for.
inline constexpr std::string_view kUnsized =
    "Always Free guard: the listing gives no size for %v, so they are not counted";

// An amount as the guard's lines show it: "2", "1.5".
std::string allowanceAmount(double value);

}  // namespace oci
