// The settings of one launch attempt. A plain value, built afresh at every attempt from the
// environment (load_config.h) and passed by value; a record handed out without error always
// satisfies validate(). Field names are those users see in conversion errors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "settings/field.h"

namespace oci {

inline constexpr std::string_view kDefaultNtfyServer = "https://ntfy.sh";

struct Settings {
  std::string region;              // OCI_REGION: region identifier or short key
  std::string userId;              // OCI_USER_ID
  std::string tenancyId;           // OCI_TENANCY_ID; also the compartment of every call
  std::string keyFingerprint;      // OCI_KEY_FINGERPRINT
  std::string privateKeyFilename;  // OCI_PRIVATE_KEY_FILENAME; a leading "~" is the home folder
  std::string subnetId;            // OCI_SUBNET_ID
  std::string imageId;             // OCI_IMAGE_ID
  float ocpus = 0;                 // OCI_OCPUS
  float memoryInGbs = 0;           // OCI_MEMORY_IN_GBS
  std::string shape;               // OCI_SHAPE; also the shape the census counts
  int64_t maxInstances = 0;        // OCI_MAX_INSTANCES, default 1, 32-bit range
  std::string sshPublicKey;        // OCI_SSH_PUBLIC_KEY
  std::vector<std::string> availabilityDomains;  // OCI_AVAILABILITY_DOMAIN, ","; empty: discover
  int64_t bootVolumeSizeInGbs = 0;  // OCI_BOOT_VOLUME_SIZE_IN_GBS; 0 leaves it to the service
  std::string bootVolumeId;         // OCI_BOOT_VOLUME_ID: launch from it instead of an image
  bool ntfyEnabled = false;         // NTFY_ENABLED, default false
  std::string ntfyServer;           // NTFY_SERVER, default kDefaultNtfyServer
  std::string ntfyTopic;            // NTFY_TOPIC
  std::string ntfyToken;            // NTFY_TOKEN; empty: no authorization. A secret: never logged
  int64_t ntfyPriority = 0;         // NTFY_PRIORITY, default 3, 32-bit range

  // The first broken rule, in this order: a boot volume together with a non-zero size; a boot
  // volume without at least one availability domain (empty items count).
  Status validate() const;

  bool operator==(const Settings&) const = default;
};

// The twenty fields from OCI_REGION to NTFY_PRIORITY, in record order.
std::span<const Field<Settings>> settingsFields();

}  // namespace oci
