/*
 * Sends three Compute GET requests and copies the wanted members of each answer into plain result
 * structs. Each function builds its request with computeGetRequest and passes it, with a lambda
 * that does the copying, to a shared reader: readObject for a single JSON object, listPages for an
 * array spread over pages. A member that the lambda does not name never reaches the result.
 */
#include "cloud/instance_reads.h"

#include <optional>
#include <utility>

#include "cloud/answer_decoder.h"
#include "cloud/retry_schedule.h"
#include "cloud/setup_reads.h"

namespace oci {
namespace {

// The placeholders are filled by position, so a changed text must keep the element before the
// page. Elements count from 0 and pages from 1: a bad first attachment reads as "member "vnicId"
// of element 0 of page 1 is not a string".
constexpr ListingTexts kAttachmentTexts{
    .notAnArray = kPageNotAnArray,
    .notAnObject = kElementOfPageNotAnObject,
    .memberPlace = " of element %d of page %d",
    .tooManyPages = "the service was still paging after %d pages of VNIC attachments",
};

}  // namespace

CallResult<InstanceDetails> GetInstance(ServiceClient& compute, const std::string& instanceId) {
  // The id becomes part of the path here, hence ocidSegment; the attachment listing sends its ids
  // as query parameters instead.
  return readObject<InstanceDetails>(compute,
                                     computeGetRequest("/instances/" + ocidSegment(instanceId), {},
                                                       "GetInstance", "Instance/GetInstance"),
                                     kDefaultRetrySchedule, [](Members& m, InstanceDetails& i) {
                                       m.text("id", i.id);
                                       m.text("displayName", i.displayName);
                                       m.text("availabilityDomain", i.availabilityDomain);
                                       m.text("lifecycleState", i.lifecycleState);
                                       m.text("shape", i.shape);
                                       m.text("imageId", i.imageId);
                                       std::optional<std::pair<double, double>> size;
                                       // The names' order fixes the pair's order:
                                       // {"ocpus":2,"memoryInGBs":12} gives first 2 and second 12,
                                       // as InstanceSize expects.
                                       m.numberPairIfWhole("shapeConfig", "ocpus", "memoryInGBs",
                                                           size);
                                       // Without a filled pair, i.size keeps its initial value.
                                       if (size) i.size = InstanceSize{size->first, size->second};
                                     });
}

CallResult<std::vector<VnicAttachment>> ListVnicAttachments(ServiceClient& compute,
                                                            const std::string& compartmentId,
                                                            const std::string& instanceId) {
  return listPages<VnicAttachment>(
      compute,
      computeGetRequest("/vnicAttachments",
                        {{"compartmentId", compartmentId}, {"instanceId", instanceId}},
                        "ListVnicAttachments", "VnicAttachment/ListVnicAttachments"),
      kDefaultRetrySchedule, kAttachmentTexts, [](Members& m, VnicAttachment& a) {
        // One member of the wrong type fails the whole listing, not just its own attachment.
        m.text("id", a.id);
        m.text("instanceId", a.instanceId);
        m.text("vnicId", a.vnicId);
        m.text("lifecycleState", a.lifecycleState);
      });
}

CallResult<Vnic> GetVnic(ServiceClient& compute, const std::string& vnicId) {
  return readObject<Vnic>(
      compute, computeGetRequest("/vnics/" + ocidSegment(vnicId), {}, "GetVnic", "Vnic/GetVnic"),
      kDefaultRetrySchedule, [](Members& m, Vnic& v) {
        m.text("publicIp", v.publicIp);
        m.text("privateIp", v.privateIp);
        m.text("lifecycleState", v.lifecycleState);
        m.flag("isPrimary", v.isPrimary);
      });
}

}  // namespace oci
