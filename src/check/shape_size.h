// Whether the size the launcher asks for (OCI_OCPUS, OCI_MEMORY_IN_GBS) is one the shape allows
// with the image, and what to set when it is not. Arithmetic on what ListShapes and
// ListImageShapeCompatibilityEntries answered; no call, no line written. The texts name the
// settings by their variables and hold values that can be set as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/compute_results.h"
#include "cloud/setup_reads.h"

namespace oci {

// The size judged here (InstanceSize, as the instance listing gives one) is OCI_OCPUS and
// OCI_MEMORY_IN_GBS as the launcher sends them with every launch (also 0).

// A flexible shape's ranges, each narrowed by the image's constraint when the image has one. An
// absent range bounds nothing.
struct SizeRanges {
  std::optional<ValueRange> ocpus, memoryInGBs, memoryPerOcpu;
  bool ocpusByImage = false, memoryByImage = false;  // the image's constraint narrowed the range
};

// Whether the launch's OCPUs and memory choose the size: ListShapes says so, or gives the shape an
// OCPU range.
bool isFlexible(const Shape& shape);

// `image` is the image's compatibility entry for the shape, null when no image is used.
SizeRanges sizeRanges(const Shape& shape, const ShapeCompatibility* image);

// The size nearest to `wanted` within every range: the OCPUs moved into their range, then the
// memory into its range and into the per-OCPU range for those OCPUs; when no memory suits those
// OCPUs, the OCPUs move instead, to a count the memory suits.
InstanceSize nearestAllowedSize(InstanceSize wanted, const SizeRanges& ranges);

// What is wrong (`found`) and what to set (`advice`), for one bound.
struct SizeProblem {
  std::string found, advice;
};

// One problem per bound `wanted` breaks: the OCPU range, the memory range, and, only when both of
// those hold, the memory per OCPU. Every advice sets values of nearestAllowedSize, so that
// following all of them gives a size within every range. Empty when the size is allowed.
std::vector<SizeProblem> flexibleSizeProblems(std::string_view shape, InstanceSize wanted,
                                              const SizeRanges& ranges);

// A fixed shape's size as the lines tell it ("1 OCPU and 1 GB"), only the parts ListShapes gave;
// empty when it gave neither.
std::string fixedSize(const Shape& shape);

// For a fixed shape: a problem when the launcher sends another size than the shape's (the parts
// ListShapes gave), advising the shape's own; nullopt when it sends the shape's size.
std::optional<SizeProblem> fixedSizeProblem(const Shape& shape, InstanceSize sent);

}  // namespace oci
