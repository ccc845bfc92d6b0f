/*
 * Asks the compute service with one POST whether a domain has room for the configured shape, and
 * reads the first entry of the answer. The body is written before the request is built, so a size
 * that cannot be written ends the call with nothing sent. Both kinds of failure leave behind the
 * same prefix.
 */
#include "cloud/capacity_report.h"

#include "base/json_writer.h"
#include "cloud/answer_decoder.h"

namespace oci {
namespace {

constexpr std::string_view kFlexibleSuffix = ".Flex";
constexpr std::string_view kReportReference =
    "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/ComputeCapacityReport/"
    "CreateComputeCapacityReport";

}  // namespace

bool sizedByOcpusAndMemory(std::string_view shape) {
  // Matches the end only and minds case: "VM.Standard.E4.Flex" passes, "VM.Standard.E2.1.Micro"
  // does not.
  return shape.ends_with(kFlexibleSuffix);
}

Result<std::string> capacityReportJson(const Config& cfg, std::string_view domain) {
  JsonWriter json;
  json.beginObject();
  json.key("availabilityDomain").string(domain);
  json.key("compartmentId").string(cfg.TenancyID);
  json.key("shapeAvailabilities").beginArray().beginObject();
  json.key("instanceShape").string(cfg.Shape);
  if (sizedByOcpusAndMemory(cfg.Shape)) {
    json.key("instanceShapeConfig")
        .beginObject()
        .key("memoryInGBs")
        .float32(cfg.MemoryInGbs)
        .key("ocpus")
        .float32(cfg.OCPUS)
        .endObject();
  }
  json.endObject().endArray();
  json.endObject();
  // The writing above runs to its end whatever the sizes are; a failure comes out here.
  return json.take();
}

CallResult<CapacityReport> CreateComputeCapacityReport(ServiceClient& compute, const Config& cfg,
                                                       const std::string& domain) {
  auto body = capacityReportJson(cfg, domain);
  if (!body) return std::unexpected(wrap(std::string(kCapacityReportFailed), body.error()));
  CallDetails request{
      .method = "POST",
      .operationPath = "/computeCapacityReports",
      .body = std::move(*body),
      .operationName = "CreateComputeCapacityReport",
      .referenceLink = std::string(kReportReference),
  };
  auto report = readObject<CapacityReport>(
      compute, std::move(request), kSingleAttemptSchedule, [](Members& m, CapacityReport& r) {
        // One shape was asked about, so one element is read. Later elements are still visited but
        // change nothing.
        bool first = true;
        m.objects("shapeAvailabilities", [&](Members& shape) {
          if (!first) return;
          first = false;
          shape.text("availabilityStatus", r.availabilityStatus);
          shape.number("availableCount", r.availableCount);
        });
      });
  if (!report) return std::unexpected(wrap(std::string(kCapacityReportFailed), report.error()));
  return report;
}

}  // namespace oci
