/*
 * Ties every setting to its environment variable and checks the rules that span several settings.
 * kFields holds one row for each Settings member, and settingsFields() lends that table out.
 * validate() looks at a filled record, since whether a boot volume fits with a size or a domain
 * list cannot be told from one value alone.
 */
#include "settings/settings.h"

namespace oci {
namespace {

using T = FieldType;
using C = Settings;

constexpr std::string_view kBootVolumeWithSize =
    "OCI_BOOT_VOLUME_ID and OCI_BOOT_VOLUME_SIZE_IN_GBS cannot be used together";
constexpr std::string_view kBootVolumeWithoutDomain =
    "OCI_AVAILABILITY_DOMAIN must be specified as string if using OCI_BOOT_VOLUME_ID";

// The columns are name, value type, variable, default text, list separator and target member.
// Defaults are text like the variables themselves, so "3" for NTFY_PRIORITY is not yet a number.
// Keep the rows in the order of the struct's members.
const Field<Settings> kFields[] = {
    {"Region", T::kText, "OCI_REGION", {}, {}, &C::region},
    {"UserID", T::kText, "OCI_USER_ID", {}, {}, &C::userId},
    {"TenancyID", T::kText, "OCI_TENANCY_ID", {}, {}, &C::tenancyId},
    {"KeyFingerprint", T::kText, "OCI_KEY_FINGERPRINT", {}, {}, &C::keyFingerprint},
    {"PrivateKeyFilename", T::kText, "OCI_PRIVATE_KEY_FILENAME", {}, {}, &C::privateKeyFilename},
    {"SubnetID", T::kText, "OCI_SUBNET_ID", {}, {}, &C::subnetId},
    {"ImageID", T::kText, "OCI_IMAGE_ID", {}, {}, &C::imageId},
    {"OCPUS", T::kFloat32, "OCI_OCPUS", {}, {}, &C::ocpus},
    {"MemoryInGbs", T::kFloat32, "OCI_MEMORY_IN_GBS", {}, {}, &C::memoryInGbs},
    {"Shape", T::kText, "OCI_SHAPE", {}, {}, &C::shape},
    {"MaxInstances", T::kInt, "OCI_MAX_INSTANCES", "1", {}, &C::maxInstances},
    {"SSHPublicKey", T::kText, "OCI_SSH_PUBLIC_KEY", {}, {}, &C::sshPublicKey},
    {"AvailabilityDomains", T::kList, "OCI_AVAILABILITY_DOMAIN", {}, ",", &C::availabilityDomains},
    {"BootVolumeSizeInGbs",
     T::kInt64,
     "OCI_BOOT_VOLUME_SIZE_IN_GBS",
     {},
     {},
     &C::bootVolumeSizeInGbs},
    {"BootVolumeId", T::kText, "OCI_BOOT_VOLUME_ID", {}, {}, &C::bootVolumeId},
    {"NTFYEnabled", T::kBool, "NTFY_ENABLED", "false", {}, &C::ntfyEnabled},
    {"NTFYServer", T::kText, "NTFY_SERVER", kDefaultNtfyServer, {}, &C::ntfyServer},
    {"NTFYTopic", T::kText, "NTFY_TOPIC", {}, {}, &C::ntfyTopic},
    {"NTFYToken", T::kText, "NTFY_TOKEN", {}, {}, &C::ntfyToken},
    {"NTFYPriority", T::kInt, "NTFY_PRIORITY", "3", {}, &C::ntfyPriority},
};

}  // namespace

Status Settings::validate() const {
  // This rule comes first: a boot volume with size 50 and no domain reports the size conflict.
  if (!bootVolumeId.empty() && bootVolumeSizeInGbs != 0)
    return fail(std::string(kBootVolumeWithSize));
  // Only the item count matters here, so a list holding one empty name passes.
  if (!bootVolumeId.empty() && availabilityDomains.empty()) {
    return fail(std::string(kBootVolumeWithoutDomain));
  }
  return {};
}

// The span views a static array, so it stays valid after the call.
std::span<const Field<Settings>> settingsFields() {
  return kFields;
}

}  // namespace oci
