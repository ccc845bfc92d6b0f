/*
 * Judges the configured image and shape by a run of Compute reads, where a later lookup is made
 * only if the earlier ones succeeded. The image comes first, then the shape in the tenancy's list,
 * then the image's entry for that shape, then the size and last the domains. A lookup that cannot
 * go on writes its own line and returns nullopt, so the entry point simply returns. The size is
 * the exception: its ok text, or the lack of one, is handed to the domain step, which runs either
 * way and writes the joint ok line.
 */
#include "check/shape_checks.h"

#include <algorithm>

#include "base/format.h"
#include "check/cloud_checks.h"
#include "check/nearest.h"
#include "check/shape_size.h"
#include "cloud/setup_reads.h"

namespace oci {
namespace {

constexpr std::string_view kTopic = "shape";

constexpr std::string_view kNotListed =
    "OCI_SHAPE=%s is not one of the %d shapes ListShapes lists for the tenancy";
constexpr std::string_view kSetTheListedName = "set OCI_SHAPE=%s: %s";
constexpr std::string_view kSetAListedName = "set OCI_SHAPE to one ListShapes lists: %s";
constexpr std::string_view kNoShapeListed =
    "make sure the tenancy may launch instances in this region (its service limits)";
constexpr std::string_view kNotForImage = "%s cannot be launched on %s; it can on: %s";
constexpr std::string_view kChooseImage =
    "choose an image built for %s (Ampere A1 shapes need an aarch64 image, x86 shapes an x86_64 "
    "one), or one of these shapes";
constexpr std::string_view kSuitsTheImage = "%s suits the image; %s";
constexpr std::string_view kFromBootVolume = "%s: %s";
constexpr std::string_view kWithinBounds = "%s OCPUs and %s GB are within its bounds";
constexpr std::string_view kFixedShape = "a fixed shape of %s";
constexpr std::string_view kEveryDomainOffers = "; every domain tried offers it";
constexpr std::string_view kSomeDomainsLack =
    "ListShapes lists %s in %s but not in %s: a launch there ends the attempt with an error, "
    "and no domain after it is tried";
constexpr std::string_view kNoDomainOffers =
    "ListShapes lists %s in none of the domains the launcher tries (%s): every launch ends the "
    "attempt with an error";
constexpr std::string_view kChooseOfferedShape = "choose an OCI_SHAPE these domains offer";

bool offers(const std::vector<Shape>& shapes, const std::string& name) {
  return std::ranges::find(shapes, name, &Shape::shape) != shapes.end();
}

// The image's name for the lines; nullopt once its FAIL line is written.
std::optional<std::string> checkImage(CheckState& state) {
  const std::string& id = state.settings.ImageID;
  auto image = GetImage(*state.compute, id);
  if (!image) {
    reportReadFailure(state, "image", "OCI_IMAGE_ID", id, image.error());
    return std::nullopt;
  }
  // An image without a display name is shown by its id, so that the line has no blank in place of
  // the name.
  const std::string name = image->displayName.empty() ? id : image->displayName;
  if (image->lifecycleState != kAvailable) {
    state.report.fail("image", format("%s is %s", {name, image->lifecycleState}),
                      "use an AVAILABLE image");
    return std::nullopt;
  }
  state.report.ok(
      "image", format("%s (%s %s)", {name, image->operatingSystem, image->operatingSystemVersion}));
  return name;
}

// OCI_SHAPE among the shapes the tenancy may launch, compared exactly as OCI compares it; nullopt
// once the FAIL line naming the nearest is written.
std::optional<Shape> listedShape(CheckState& state) {
  const Config& cfg = state.settings;
  // Names no domain, to ask for the tenancy as a whole; which domain offers the shape is asked
  // later, one domain at a time.
  auto shapes = ListShapes(*state.compute, cfg.TenancyID, std::nullopt);
  if (!shapes) {
    reportReadFailure(state, kTopic, "OCI_TENANCY_ID", cfg.TenancyID, shapes.error());
    return std::nullopt;
  }
  const auto found = std::ranges::find(*shapes, cfg.Shape, &Shape::shape);
  if (found != shapes->end()) {
    state.shape = *found;
    return *found;
  }
  std::vector<std::string> names;
  for (const Shape& s : *shapes) names.push_back(s.shape);
  const std::string what = format(kNotListed, {cfg.Shape, int64_t(names.size())});
  // The exact search has failed by now, so an edit distance of 0 means a name that differs only in
  // what the distance overlooks, letter case as the header has it. That listed name is given as
  // the value to set, while a more distant one is only a hint. With no nearest name at all, the
  // advice turns to the tenancy's limits.
  const auto nearest = nearestName(cfg.Shape, names);
  if (!nearest) {
    state.report.fail(kTopic, what, kNoShapeListed);
  } else if (editDistance(cfg.Shape, *nearest) == 0) {
    state.report.fail(kTopic, what,
                      format(kSetTheListedName, {*nearest, *didYouMean(cfg.Shape, names)}));
  } else {
    state.report.fail(kTopic, what, format(kSetAListedName, {*didYouMean(cfg.Shape, names)}));
  }
  return std::nullopt;
}

// The image's compatibility entry for the shape; nullopt once the FAIL line is written.
std::optional<ShapeCompatibility> imageEntry(CheckState& state, const std::string& image) {
  const Config& cfg = state.settings;
  auto entries = ListImageShapeCompatibilityEntries(*state.compute, cfg.ImageID);
  if (!entries) {
    reportReadFailure(state, kTopic, "OCI_IMAGE_ID", cfg.ImageID, entries.error());
    return std::nullopt;
  }
  // Having no entry for the shape means the image cannot be launched on it. An entry that is found
  // also carries the ranges by which checkSize narrows the shape's own.
  const auto entry = std::ranges::find(*entries, cfg.Shape, &ShapeCompatibility::shape);
  if (entry != entries->end()) return *entry;
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.shape);
  state.report.fail(kTopic, format(kNotForImage, {image, cfg.Shape, joined(names)}),
                    format(kChooseImage, {cfg.Shape}));
  return std::nullopt;
}

// Writes a line for each size problem; with none, hands back what the ok line says of the size.
// `image` is null when the launcher starts from a boot volume.
std::optional<std::string> checkSize(CheckState& state, const Shape& shape,
                                     const ShapeCompatibility* image) {
  const Config& cfg = state.settings;
  const InstanceSize sent{cfg.OCPUS, cfg.MemoryInGbs};
  std::string size;
  if (isFlexible(shape)) {
    const auto problems = flexibleSizeProblems(cfg.Shape, sent, sizeRanges(shape, image));
    // Each broken bound gets its own FAIL line, and the nullopt below then keeps the domain step
    // from writing an ok line for the size.
    for (const SizeProblem& p : problems) state.report.fail(kTopic, p.found, p.advice);
    if (!problems.empty()) return std::nullopt;
    size = format(kWithinBounds, {number(sent.ocpus), number(sent.memoryInGBs)});
  } else {
    // The launcher sends OCI_OCPUS and OCI_MEMORY_IN_GBS with a fixed shape too.
    if (const auto problem = fixedSizeProblem(shape, sent)) {
      state.report.warn(kTopic, problem->found, problem->advice);
      return std::nullopt;
    }
    size = format(kFixedShape, {fixedSize(shape)});
  }
  return format(image ? kSuitsTheImage : kFromBootVolume, {cfg.Shape, size});
}

// The domains of `domains` whose ListShapes lists the shape, in their order.
CallResult<std::vector<std::string>> domainsOffering(CheckState& state,
                                                     const std::vector<std::string>& domains) {
  std::vector<std::string> offering;
  for (const std::string& domain : domains) {
    auto shapes = ListShapes(*state.compute, state.settings.TenancyID, domain);
    // One failed read drops what was gathered so far: a partial list would make an unread domain
    // look like one that lacks the shape.
    if (!shapes) return std::unexpected(std::move(shapes.error()));
    if (offers(*shapes, state.settings.Shape)) offering.push_back(domain);
  }
  return offering;
}

// The domains the launcher tries, as ListShapes tells which offer the shape, with the size's ok
// line (`sizeOk`, when the size passed) in front of any other line. Domains the tenancy does not
// list are left to the domains check.
void checkDomainsOffer(CheckState& state, const std::optional<std::string>& sizeOk) {
  const Config& cfg = state.settings;
  std::vector<std::string> tried, untried;
  // Walks triedDomains rather than the listed ones, so that `tried`, and the advice built from it,
  // keeps the launcher's order.
  for (const std::string& d : triedDomains(state)) {
    if (std::ranges::find(state.listedDomains, d) != state.listedDomains.end()) tried.push_back(d);
  }
  for (const std::string& d : state.listedDomains) {
    if (std::ranges::find(tried, d) == tried.end()) untried.push_back(d);
  }
  // With no domain to ask about, the empty list stands as a success and no call is made.
  const auto offering =
      tried.empty() ? CallResult<std::vector<std::string>>(tried) : domainsOffering(state, tried);
  // `offering` is picked from `tried`, so equal counts mean that no domain lacks the shape. When
  // both are empty no domain was asked, and the ok line leaves out the claim about domains.
  if (offering && offering->size() == tried.size()) {
    if (sizeOk) {
      state.report.ok(kTopic, tried.empty() ? *sizeOk : *sizeOk + std::string(kEveryDomainOffers));
    }
    return;
  }
  if (sizeOk) state.report.ok(kTopic, *sizeOk);
  if (!offering) {
    return reportReadFailure(state, kTopic, "OCI_TENANCY_ID", cfg.TenancyID, offering.error());
  }
  // Say AD-1, AD-2 and AD-3 are tried and AD-2 lacks the shape: `offering` is AD-1 and AD-3,
  // `lacking` is AD-2, and the advice keeps AD-1 and AD-3 in that order.
  if (!offering->empty()) {
    std::vector<std::string> lacking;
    std::ranges::copy_if(tried, std::back_inserter(lacking), [&](const std::string& d) {
      return std::ranges::find(*offering, d) == offering->end();
    });
    state.report.warn(kTopic,
                      format(kSomeDomainsLack, {cfg.Shape, joined(*offering), joined(lacking)}),
                      setDomainsAdvice(*offering));
    return;
  }
  // Whether the region's other domains offer it tells what to set.
  const auto elsewhere = domainsOffering(state, untried);
  // A failed read of the other domains gets no line of its own; like an empty result, it only
  // turns the advice to another shape.
  state.report.fail(kTopic, format(kNoDomainOffers, {cfg.Shape, joined(tried)}),
                    elsewhere && !elsewhere->empty() ? setDomainsAdvice(*elsewhere)
                                                     : std::string(kChooseOfferedShape));
}

}  // namespace

void checkImageAndShape(CheckState& state) {
  std::optional<std::string> image;
  if (state.settings.BootVolumeId.empty()) {
    image = checkImage(state);
    if (!image) return;
  } else {
    state.report.ok("image", "not used: the launcher starts from OCI_BOOT_VOLUME_ID");
  }
  const auto shape = listedShape(state);
  if (!shape) return;
  // Stays empty when a boot volume is used; checkSize then gets a null pointer and has no image
  // bounds to apply.
  std::optional<ShapeCompatibility> entry;
  if (image) {
    entry = imageEntry(state, *image);
    if (!entry) return;
  }
  // The argument is evaluated before the call, so lines about a bad size come before those about
  // the domains. A bad size does not stop the domain check.
  checkDomainsOffer(state, checkSize(state, *shape, entry ? &*entry : nullptr));
}

}  // namespace oci
