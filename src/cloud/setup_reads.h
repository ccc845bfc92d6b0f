// The read-only Compute operations a setup check makes: the subnet, the image, the shapes the
// image can be launched on, the shapes the tenancy may launch (in each domain), and the boot
// volume the settings name. Each is one signed GET on the
// Compute client under the default schedule (up to 8 attempts) unless the client's schedule
// (OCI_SDK_DEFAULT_RETRY_ENABLED) says otherwise. None changes anything in the tenancy.
//
// A failure is the call's error with what the service answered (call_result.h): the service's
// error, whole, when it answered with 400 to 599 — OCI answers 404 NotAuthorizedOrNotFound alike
// for an object that does not exist and one the user may not see — and otherwise the call's or
// the decoder's error. Members the answer leaves out (or sends as null) read as empty; a member
// of the wrong JSON type is a decoding error naming it ("member \"ocpus\" is not a number").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/answer_decoder.h"
#include "cloud/call_result.h"
#include "cloud/compute_results.h"
#include "cloud/service_client.h"

namespace oci {

// The lifecycle state of a subnet, image or boot volume that can be used.
inline constexpr std::string_view kAvailable = "AVAILABLE";

struct Subnet {
  std::string id, compartmentId, vcnId, cidrBlock, lifecycleState;
  std::string availabilityDomain;  // empty for a regional subnet
  bool prohibitPublicIpOnVnic = false;
};

// One shape an image can be launched on; the ranges bound a flexible shape's OCPUs and memory
// (GB) for this image, absent when the image adds no bound of its own.
struct ShapeCompatibility {
  std::string shape;
  std::optional<ValueRange> ocpus;
  std::optional<ValueRange> memoryInGBs;
};

// One shape a compartment may launch, as ListShapes describes it. A flexible shape takes any
// size within its ranges (memory per OCPU too); a fixed one has the one size `ocpus` and
// `memoryInGBs`, which for a flexible shape is the size it gets when none is asked for.
struct Shape {
  std::string shape;
  bool isFlexible = false;
  std::optional<double> ocpus, memoryInGBs;
  std::optional<ValueRange> ocpuOptions;    // ocpuOptions {min, max}
  std::optional<ValueRange> memoryOptions;  // memoryOptions {minInGBs, maxInGBs}
  std::optional<ValueRange> memoryPerOcpu;  // memoryOptions {minPerOcpuInGBs, maxPerOcpuInGBs}
  std::vector<std::string> quotaNames;      // the service-limit names that count this shape
};

struct BootVolume {
  std::string id, availabilityDomain, compartmentId, lifecycleState;
  int64_t sizeInGBs = 0;
};

// An OCID as one path segment: its dots go as they are, as OCI's SDKs send them, every other
// byte outside A-Z a-z 0-9 "-" "_" "~" encoded; a value of dots alone is encoded whole, so that
// it cannot become a dot-segment.
std::string ocidSegment(std::string_view id);

// A read-only GET on the Compute API's `path` (after /20160918), its error texts pointing at
// `referencePage` of the API reference ("Subnet/GetSubnet").
CallDetails computeGetRequest(std::string path, std::vector<QueryParameter> query,
                              std::string operation, std::string_view referencePage);

// GET /20160918/subnets/{subnetId}
CallResult<Subnet> GetSubnet(ServiceClient& compute, const std::string& subnetId);
// GET /20160918/images/{imageId}
CallResult<Image> GetImage(ServiceClient& compute, const std::string& imageId);
// GET /20160918/images/{imageId}/shapes, every page (walkPages: "opc-next-page" followed, at
// most kMaxPages of them).
CallResult<std::vector<ShapeCompatibility>> ListImageShapeCompatibilityEntries(
    ServiceClient& compute, const std::string& imageId);
// GET /20160918/shapes?compartmentId=…, with &availabilityDomain=… when one is given, every page
// (bounded as above): the shapes the compartment may launch, in that domain alone when one is
// given. A domain that does not offer a shape leaves it out of its answer.
CallResult<std::vector<Shape>> ListShapes(ServiceClient& compute, const std::string& compartmentId,
                                          std::optional<std::string> availabilityDomain);
// GET /20160918/bootVolumes/{bootVolumeId}
CallResult<BootVolume> GetBootVolume(ServiceClient& compute, const std::string& bootVolumeId);

}  // namespace oci
