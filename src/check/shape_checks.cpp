#include "check/shape_checks.h"

#include <algorithm>

#include "base/format.h"
#include "check/cloud_checks.h"
#include "cloud/setup_reads.h"

namespace oci {
namespace {

constexpr std::string_view kAvailable = "AVAILABLE";
constexpr std::string_view kFlexSuffix = ".Flex";

// A flexible shape's setting against the image's bounds for it.
bool withinRange(CheckState& state, std::string_view what, std::string_view variable, double value,
                 const std::optional<ValueRange>& range, std::string_view unit) {
  if (!range || (value >= range->min && value <= range->max)) return true;
  state.report.fail("shape",
                    format("%s=%s is outside %s to %s%s for %s with this image",
                           {variable, number(value), number(range->min), number(range->max), unit,
                            state.settings.Shape}),
                    format("set %s between %s and %s (%s)",
                           {variable, number(range->min), number(range->max), what}));
  return false;
}

}  // namespace

void checkImageAndShape(CheckState& state) {
  const Config& cfg = state.settings;
  if (!cfg.BootVolumeId.empty()) {
    state.report.ok("image", "not used: the launcher starts from OCI_BOOT_VOLUME_ID");
    return;
  }
  auto image = GetImage(*state.compute, cfg.ImageID);
  if (!image) return reportReadFailure(state, "image", "OCI_IMAGE_ID", cfg.ImageID, image.error());
  const std::string name = image->displayName.empty() ? cfg.ImageID : image->displayName;
  if (image->lifecycleState != kAvailable) {
    state.report.fail("image", format("%s is %s", {name, image->lifecycleState}),
                      "use an AVAILABLE image");
    return;
  }
  state.report.ok(
      "image", format("%s (%s %s)", {name, image->operatingSystem, image->operatingSystemVersion}));
  auto shapes = ListImageShapeCompatibilityEntries(*state.compute, cfg.ImageID);
  if (!shapes)
    return reportReadFailure(state, "shape", "OCI_IMAGE_ID", cfg.ImageID, shapes.error());
  const auto entry = std::ranges::find(*shapes, cfg.Shape, &ShapeCompatibility::shape);
  if (entry == shapes->end()) {
    std::vector<std::string> names;
    for (const auto& s : *shapes) names.push_back(s.shape);
    state.report.fail(
        "shape",
        format("%s cannot be launched on %s; it can on: %s", {name, cfg.Shape, joined(names)}),
        format("choose an image built for %s (Ampere A1 shapes need an aarch64 image, "
               "x86 shapes an x86_64 one), or one of these shapes",
               {cfg.Shape}));
    return;
  }
  const bool flexible = entry->ocpus || entry->memoryInGBs || cfg.Shape.ends_with(kFlexSuffix);
  if (!flexible) {
    state.report.ok("shape", format("%s suits the image", {cfg.Shape}));
    return;
  }
  const bool ocpusFit = withinRange(state, "OCPUs", "OCI_OCPUS", cfg.OCPUS, entry->ocpus, "");
  const bool memoryFits =
      withinRange(state, "memory", "OCI_MEMORY_IN_GBS", cfg.MemoryInGbs, entry->memoryInGBs, " GB");
  if (ocpusFit && memoryFits) {
    state.report.ok("shape", format("%s suits the image; %s OCPUs and %s GB are within its bounds",
                                    {cfg.Shape, number(cfg.OCPUS), number(cfg.MemoryInGbs)}));
  }
}

}  // namespace oci
