/*
 * Compares the wanted OCPUs and memory with what a shape allows and words each mismatch together
 * with values to set. For a flexible shape, sizeRanges first merges the shape's ranges with the
 * image's; flexibleSizeProblems then tests the wanted size against them and takes the advice for
 * its lines from a single nearestAllowedSize result, so that the lines agree with each other. A
 * fixed shape skips the ranges and is compared value by value. Nothing is kept between calls.
 */
#include "check/shape_size.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "check/cloud_checks.h"

namespace oci {
namespace {

constexpr std::string_view kOutside = "%s=%s is outside %s to %s%s for %s%s";
constexpr std::string_view kWithImage = " with this image";
constexpr std::string_view kOutsidePerOcpu =
    "OCI_MEMORY_IN_GBS=%s with OCI_OCPUS=%s is %s GB per OCPU, outside %s to %s GB per OCPU "
    "for %s";
constexpr std::string_view kNoSizeFits =
    "choose an OCI_SHAPE or an image whose ranges hold OCI_OCPUS and OCI_MEMORY_IN_GBS";
constexpr std::string_view kFixedOtherSize =
    "%s is a fixed shape of %s, but the launcher asks for %s with every launch";
constexpr std::string_view kOcpus = "OCI_OCPUS";
constexpr std::string_view kMemory = "OCI_MEMORY_IN_GBS";

// The settings are 32-bit floats, and the ratio of two of them is not exact: 1.8 GB for 0.3 OCPUs
// comes out as 5.9999996 GB per OCPU, and must still meet a bound of 6.
constexpr double kSlack = 1e-5;

// An absent range lets every value in, so a caller that gets false may read the range. A NaN fails
// the comparisons and is outside a range that is present.
bool within(double value, const std::optional<ValueRange>& range) {
  return !range || (value >= range->min - kSlack && value <= range->max + kSlack);
}

bool differs(double a, double b) {
  return std::abs(a - b) > kSlack;
}

// std::clamp needs a low bound no higher than the high one, but narrowing by an image can leave a
// range inside out. The inner max then lets the low bound win: 1e+300 to 512 gives 1e+300.
double clampInto(double value, const std::optional<ValueRange>& range) {
  return range ? std::clamp(value, range->min, std::max(range->min, range->max)) : value;
}

// The slack accepts an overlap that rounding has turned inside out by a hair, which clampInto can
// take. 1 to 24 against 48 to 3072 leaves 48 to 24, which is no overlap.
std::optional<ValueRange> intersect(const std::optional<ValueRange>& a, ValueRange b) {
  if (a) b = ValueRange{std::max(a->min, b.min), std::min(a->max, b.max)};
  if (b.min > b.max + kSlack) return std::nullopt;
  return b;
}

// The shape's range, narrowed by the image's; `byImage` tells whether the image's narrowed it.
std::optional<ValueRange> narrowed(const std::optional<ValueRange>& shape,
                                   const std::optional<ValueRange>& image, bool& byImage) {
  if (!image) return shape;
  const ValueRange range =
      shape ? ValueRange{std::max(shape->min, image->min), std::min(shape->max, image->max)}
            : *image;
  // Only a bound that really moved counts as the image's: 1 to 100 against a shape's 1 to 80 stays
  // 1 to 80, and the line then does not mention the image.
  byImage = !shape || range.min != shape->min || range.max != shape->max;
  return range;
}

std::string ocpuCount(double ocpus) {
  return number(ocpus) + (ocpus == 1 ? " OCPU" : " OCPUs");
}

std::string outside(std::string_view variable, double value, ValueRange range,
                    std::string_view unit, std::string_view shape, bool byImage) {
  return format(kOutside, {variable, number(value), number(range.min), number(range.max), unit,
                           shape, byImage ? kWithImage : std::string_view()});
}

}  // namespace

bool isFlexible(const Shape& shape) {
  return shape.isFlexible || shape.ocpuOptions.has_value();
}

SizeRanges sizeRanges(const Shape& shape, const ShapeCompatibility* image) {
  SizeRanges ranges;
  ranges.ocpus =
      narrowed(shape.ocpuOptions, image ? image->ocpus : std::nullopt, ranges.ocpusByImage);
  ranges.memoryInGBs = narrowed(shape.memoryOptions, image ? image->memoryInGBs : std::nullopt,
                                ranges.memoryByImage);
  ranges.memoryPerOcpu = shape.memoryPerOcpu;
  return ranges;
}

InstanceSize nearestAllowedSize(InstanceSize wanted, const SizeRanges& ranges) {
  InstanceSize size{clampInto(wanted.ocpus, ranges.ocpus),
                    clampInto(wanted.memoryInGBs, ranges.memoryInGBs)};
  const auto& perOcpu = ranges.memoryPerOcpu;
  // The fallback below divides by these bounds, so one that is zero or negative leaves the ratio
  // out and the separately clamped values stand.
  if (!perOcpu || perOcpu->min <= 0 || perOcpu->max <= 0) return size;
  // Take 100 OCPUs and 10 GB, with ranges of 1 to 80 OCPUs, 1 to 512 GB and 1 to 64 GB per OCPU.
  // The OCPUs become 80, which need 80 to 5120 GB; the overlap is 80 to 512, so the memory becomes
  // 80.
  if (const auto memory = intersect(
          ranges.memoryInGBs, ValueRange{size.ocpus * perOcpu->min, size.ocpus * perOcpu->max})) {
    size.memoryInGBs = clampInto(wanted.memoryInGBs, memory);
  } else if (const auto ocpus = intersect(
                 ranges.ocpus,
                 ValueRange{size.memoryInGBs / perOcpu->max, size.memoryInGBs / perOcpu->min})) {
    // 24 GB at 1 to 64 GB per OCPU suits 0.375 to 24 OCPUs, so 48 OCPUs become 24. If this overlap
    // is empty as well, both values stay as first clamped.
    size.ocpus = clampInto(wanted.ocpus, ocpus);
  }
  return size;
}

std::vector<SizeProblem> flexibleSizeProblems(std::string_view shape, InstanceSize wanted,
                                              const SizeRanges& ranges) {
  const InstanceSize allowed = nearestAllowedSize(wanted, ranges);
  const bool ocpusFit = within(wanted.ocpus, ranges.ocpus);
  const bool memoryFits = within(wanted.memoryInGBs, ranges.memoryInGBs);
  // The values a line asks to set: its own, and those no other line asks for.
  const auto advice = [&](bool ocpus, bool memory) {
    std::string set;
    if (ocpus && differs(allowed.ocpus, wanted.ocpus)) {
      set = format("%s=%s", {kOcpus, number(allowed.ocpus)});
    }
    if (memory && differs(allowed.memoryInGBs, wanted.memoryInGBs)) {
      set += (set.empty() ? "" : " and ") + format("%s=%s", {kMemory, number(allowed.memoryInGBs)});
    }
    // A bound can be broken with nothing to change when its range is inside out: 4 OCPUs against 4
    // to 2 clamp to 4 again.
    return set.empty() ? std::string(kNoSizeFits) : "set " + set;
  };
  std::vector<SizeProblem> problems;
  // The memory joins this line only when it fits its own range; otherwise it gets the line below
  // and would be asked for twice.
  if (!ocpusFit) {
    problems.push_back(
        {outside(kOcpus, wanted.ocpus, *ranges.ocpus, "", shape, ranges.ocpusByImage),
         advice(true, memoryFits)});
  }
  if (!memoryFits) {
    problems.push_back({outside(kMemory, wanted.memoryInGBs, *ranges.memoryInGBs, " GB", shape,
                                ranges.memoryByImage),
                        advice(ocpusFit, true)});
  }
  // 100 OCPUs with 10 GB breaks the ratio too, but the OCPU line already sets both values, so no
  // line is added here. The test for more than 0 OCPUs keeps zero out of the division.
  if (ocpusFit && memoryFits && ranges.memoryPerOcpu && wanted.ocpus > 0 &&
      !within(wanted.memoryInGBs / wanted.ocpus, ranges.memoryPerOcpu)) {
    problems.push_back({format(kOutsidePerOcpu, {number(wanted.memoryInGBs), number(wanted.ocpus),
                                                 number(wanted.memoryInGBs / wanted.ocpus),
                                                 number(ranges.memoryPerOcpu->min),
                                                 number(ranges.memoryPerOcpu->max), shape}),
                        advice(true, true)});
  }
  return problems;
}

std::string fixedSize(const Shape& shape) {
  std::string size = shape.ocpus ? ocpuCount(*shape.ocpus) : std::string();
  if (shape.memoryInGBs) size += (size.empty() ? "" : " and ") + number(*shape.memoryInGBs) + " GB";
  return size;
}

std::optional<SizeProblem> fixedSizeProblem(const Shape& shape, InstanceSize sent) {
  // The launcher writes both as 32-bit floats; so is the shape's size compared. A size beyond
  // every float (or a NaN) is none the launcher can send.
  const auto other = [](const std::optional<double>& own, double asked) {
    if (!own) return false;
    // Written as a negated <= so that a NaN, for which <= is false, also ends here, before the
    // cast to float.
    if (!(std::abs(*own) <= std::numeric_limits<float>::max())) return true;
    // Rounding both sides lets a shape's 0.1 equal a setting of 0.1, which as a float widened to
    // double is about 0.1000000015.
    return static_cast<float>(*own) != static_cast<float>(asked);
  };
  const bool otherOcpus = other(shape.ocpus, sent.ocpus);
  const bool otherMemory = other(shape.memoryInGBs, sent.memoryInGBs);
  if (!otherOcpus && !otherMemory) return std::nullopt;
  std::string asked, set;
  // The 0 from value_or is never shown: `other` is false for a part that ListShapes did not give,
  // and the loop skips it.
  for (auto [differ, variable, value, own] :
       {std::tuple{otherOcpus, kOcpus, sent.ocpus, shape.ocpus.value_or(0)},
        std::tuple{otherMemory, kMemory, sent.memoryInGBs, shape.memoryInGBs.value_or(0)}}) {
    if (!differ) continue;
    const std::string_view joint = asked.empty() ? "" : " and ";
    asked += format("%s%s=%s", {joint, variable, number(value)});
    set += format("%s%s=%s", {joint, variable, number(own)});
  }
  return SizeProblem{format(kFixedOtherSize, {shape.shape, fixedSize(shape), asked}), "set " + set};
}

}  // namespace oci
