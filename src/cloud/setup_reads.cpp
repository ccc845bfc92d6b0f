/*
 * Turns five Compute reads into GET calls and their answers into typed results. Each operation
 * builds its call with computeGetRequest, after passing any OCID in the path through ocidSegment,
 * and hands it to readObject for one object or listPages for a paged array. A lambda given along
 * with it ties JSON member names to struct fields, so a field without a line in its lambda stays
 * at its default. No state is kept between calls.
 */
#include "cloud/setup_reads.h"

#include <utility>

#include "http/query.h"

namespace oci {
namespace {

// The shape listings name neither element nor page in a member's error.
constexpr ListingTexts kShapeTexts{
    .notAnArray = kPageNotAnArray,
    .notAnObject = kElementOfPageNotAnObject,
    .memberPlace = "",
    .tooManyPages = "the service was still paging after %d pages of shapes",
};

}  // namespace

// Puts `path` in as it stands, so an identifier must go through ocidSegment before it gets here.
// Query values are given raw: "Uocm:EU" reaches the URL as "Uocm%3AEU".
CallDetails computeGetRequest(std::string path, std::vector<QueryParameter> query,
                              std::string operation, std::string_view referencePage) {
  constexpr std::string_view kReference = "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/";
  return {.method = "GET",
          .operationPath = std::move(path),
          .query = std::move(query),
          .operationName = std::move(operation),
          .referenceLink = std::string(kReference) + std::string(referencePage)};
}

std::string ocidSegment(std::string_view id) {
  // An empty id also takes this branch, since it holds no character other than a dot. Without the
  // branch ".." would leave the loop below unchanged, as the path "/subnets/..".
  if (id.find_first_not_of('.') == std::string_view::npos) return pathSegmentEncode(id);
  std::string segment;
  for (size_t i = 0; i < id.size(); ++i) {
    // pathSegmentEncode would turn a dot into "%2E", so dots go around it and the rest is encoded
    // one byte at a time: "oc1..a/b" gives "oc1..a%2Fb".
    segment += id[i] == '.' ? std::string(".") : pathSegmentEncode(id.substr(i, 1));
  }
  return segment;
}

CallResult<Subnet> GetSubnet(ServiceClient& compute, const std::string& subnetId) {
  return readObject<Subnet>(
      compute,
      computeGetRequest("/subnets/" + ocidSegment(subnetId), {}, "GetSubnet", "Subnet/GetSubnet"),
      kDefaultRetrySchedule, [](Members& m, Subnet& s) {
        m.text("id", s.id);
        m.text("compartmentId", s.compartmentId);
        m.text("vcnId", s.vcnId);
        m.text("cidrBlock", s.cidrBlock);
        // Kept as text, so a state this program does not know still decodes.
        m.text("lifecycleState", s.lifecycleState);
        m.text("availabilityDomain", s.availabilityDomain);
        m.flag("prohibitPublicIpOnVnic", s.prohibitPublicIpOnVnic);
      });
}

CallResult<Image> GetImage(ServiceClient& compute, const std::string& imageId) {
  return readObject<Image>(
      compute,
      computeGetRequest("/images/" + ocidSegment(imageId), {}, "GetImage", "Image/GetImage"),
      kDefaultRetrySchedule, [](Members& m, Image& i) {
        m.text("id", i.id);
        m.text("displayName", i.displayName);
        m.text("operatingSystem", i.operatingSystem);
        m.text("operatingSystemVersion", i.operatingSystemVersion);
        m.text("lifecycleState", i.lifecycleState);
      });
}

CallResult<std::vector<ShapeCompatibility>> ListImageShapeCompatibilityEntries(
    ServiceClient& compute, const std::string& imageId) {
  return listPages<ShapeCompatibility>(
      compute,
      computeGetRequest("/images/" + ocidSegment(imageId) + "/shapes", {},
                        "ListImageShapeCompatibilityEntries",
                        "ImageShapeCompatibilityEntry/ListImageShapeCompatibilityEntries"),
      kDefaultRetrySchedule, kShapeTexts, [](Members& m, ShapeCompatibility& e) {
        m.text("shape", e.shape);
        // Both bounds sit in one nested object: {"min":1,"max":80} gives the range 1 to 80, while
        // a null or missing object leaves the optional unset.
        m.range("ocpuConstraints", "min", "max", e.ocpus);
        m.range("memoryConstraints", "minInGBs", "maxInGBs", e.memoryInGBs);
      });
}

CallResult<std::vector<Shape>> ListShapes(ServiceClient& compute, const std::string& compartmentId,
                                          std::optional<std::string> availabilityDomain) {
  // The order of these entries is not the order in the URL, where availabilityDomain comes before
  // compartmentId.
  std::vector<QueryParameter> query{{"compartmentId", compartmentId}};
  // Only nullopt leaves the parameter out; an empty string would still add it.
  if (availabilityDomain) query.push_back({"availabilityDomain", std::move(*availabilityDomain)});
  return listPages<Shape>(
      compute, computeGetRequest("/shapes", std::move(query), "ListShapes", "Shape/ListShapes"),
      kDefaultRetrySchedule, kShapeTexts, [](Members& m, Shape& s) {
        m.text("shape", s.shape);
        m.flag("isFlexible", s.isFlexible);
        m.number("ocpus", s.ocpus);
        m.number("memoryInGBs", s.memoryInGBs);
        m.range("ocpuOptions", "min", "max", s.ocpuOptions);
        m.range("memoryOptions", "minInGBs", "maxInGBs", s.memoryOptions);
        // The same JSON object as the line above, read a second time for its other pair of bounds:
        // 1 to 512 GB in total may stand beside 1 to 64 GB for each OCPU.
        m.range("memoryOptions", "minPerOcpuInGBs", "maxPerOcpuInGBs", s.memoryPerOcpu);
        m.texts("quotaNames", s.quotaNames);
      });
}

CallResult<BootVolume> GetBootVolume(ServiceClient& compute, const std::string& bootVolumeId) {
  return readObject<BootVolume>(compute,
                                computeGetRequest("/bootVolumes/" + ocidSegment(bootVolumeId), {},
                                                  "GetBootVolume", "BootVolume/GetBootVolume"),
                                kDefaultRetrySchedule, [](Members& m, BootVolume& v) {
                                  m.text("id", v.id);
                                  m.text("availabilityDomain", v.availabilityDomain);
                                  m.text("compartmentId", v.compartmentId);
                                  m.text("lifecycleState", v.lifecycleState);
                                  m.integer("sizeInGBs", v.sizeInGBs);
                                });
}

}  // namespace oci
