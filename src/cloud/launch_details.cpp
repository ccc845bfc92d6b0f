/*
 * Writes the JSON body of a launch request from the settings and makes the instance's display name
 * from the clock. launchDetailsJson drives one JsonWriter from top to bottom, so the order of the
 * calls is the order of the bytes, and a new member must be put in at its sorted place. Each
 * beginObject or beginArray needs its matching end, which sometimes stands in the following
 * statement.
 */
#include "cloud/launch_details.h"

#include <cstdio>
#include <ctime>

#include "base/json_writer.h"

namespace oci {

Result<std::string> launchDetailsJson(const Config& cfg, std::string_view domain,
                                      std::string_view displayName) {
  JsonWriter json;
  json.beginObject();
  json.key("agentConfig")
      .beginObject()
      .key("isManagementDisabled")
      .boolean(false)
      .key("isMonitoringDisabled")
      .boolean(false)
      .key("pluginsConfig")
      .beginArray()
      .beginObject()
      .key("desiredState")
      .string("ENABLED")
      .key("name")
      .string("Compute Instance Monitoring")
      .endObject()
      .endArray()
      .endObject();
  json.key("availabilityConfig").beginObject().key("recoveryAction").string("RESTORE_INSTANCE");
  json.endObject();
  json.key("availabilityDomain").string(domain);
  json.key("compartmentId").string(cfg.TenancyID);
  json.key("createVnicDetails")
      .beginObject()
      .key("assignPrivateDnsRecord")
      .boolean(true)
      .key("assignPublicIp")
      .boolean(cfg.AssignPublicIP)
      .key("subnetId")
      .string(cfg.SubnetID)
      .endObject();
  json.key("definedTags").beginObject().endObject();
  json.key("displayName").string(displayName);
  json.key("freeformTags").beginObject().endObject();
  json.key("instanceOptions").beginObject().key("areLegacyImdsEndpointsDisabled").boolean(false);
  json.endObject();
  json.key("metadata").beginObject().key("ssh_authorized_keys").string(cfg.SSHPublicKey);
  json.endObject();
  json.key("shape").string(cfg.Shape);
  // float32 keeps the shortest text of a float setting: 0.1f is written as 0.1, not with the
  // digits it would gain as a double.
  json.key("shapeConfig")
      .beginObject()
      .key("memoryInGBs")
      .float32(cfg.MemoryInGbs)
      .key("ocpus")
      .float32(cfg.OCPUS)
      .endObject();
  json.key("sourceDetails").beginObject();
  // A boot volume takes precedence: the image and the size are then left out, even when they are
  // set.
  if (!cfg.BootVolumeId.empty()) {
    json.key("bootVolumeId").string(cfg.BootVolumeId).key("sourceType").string("bootVolume");
  } else {
    // A size of 0 or below leaves the member out altogether; it is never sent as 0.
    if (cfg.BootVolumeSizeInGbs > 0)
      json.key("bootVolumeSizeInGBs").integer(cfg.BootVolumeSizeInGbs);
    json.key("imageId").string(cfg.ImageID).key("sourceType").string("image");
  }
  json.endObject();
  json.endObject();
  // Nothing above checks for NaN or infinity; the writer's error comes out here, in place of the
  // text.
  return json.take();
}

std::string instanceDisplayName(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Fills a local struct, where localtime would use storage shared between threads.
  localtime_r(&seconds, &local);
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0, so January 2025 is held as 125 and 0. Seconds are
  // dropped, so two calls within the same minute give the same name.
  std::snprintf(name, sizeof name, "instance-%04d%02d%02d-%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return name;
}

}  // namespace oci
