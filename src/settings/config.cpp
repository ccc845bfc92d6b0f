#include "settings/config.h"

#include <cmath>

namespace oci {
namespace {

using T = FieldType;
using C = Config;

constexpr std::string_view kBootVolumeWithSize =
    "OCI_BOOT_VOLUME_ID and OCI_BOOT_VOLUME_SIZE_IN_GBS cannot be used together";
constexpr std::string_view kBootVolumeWithoutDomain =
    "OCI_AVAILABILITY_DOMAIN must be specified as string if using OCI_BOOT_VOLUME_ID";
constexpr std::string_view kBadA1Ocpus =
    "OCI_ALWAYS_FREE_A1_OCPUS must be a number of 0 or more (0 keeps the published allowance)";
constexpr std::string_view kBadA1Memory =
    "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS must be a number of 0 or more (0 keeps the published "
    "allowance)";

const Field<Config> kFields[] = {
    {"Region", T::kText, "OCI_REGION", {}, {}, &C::Region},
    {"UserID", T::kText, "OCI_USER_ID", {}, {}, &C::UserID},
    {"TenancyID", T::kText, "OCI_TENANCY_ID", {}, {}, &C::TenancyID},
    {"KeyFingerprint", T::kText, "OCI_KEY_FINGERPRINT", {}, {}, &C::KeyFingerprint},
    {"PrivateKeyFilename", T::kText, "OCI_PRIVATE_KEY_FILENAME", {}, {}, &C::PrivateKeyFilename},
    {"SubnetID", T::kText, "OCI_SUBNET_ID", {}, {}, &C::SubnetID},
    {"ImageID", T::kText, "OCI_IMAGE_ID", {}, {}, &C::ImageID},
    {"OCPUS", T::kFloat32, "OCI_OCPUS", {}, {}, &C::OCPUS},
    {"MemoryInGbs", T::kFloat32, "OCI_MEMORY_IN_GBS", {}, {}, &C::MemoryInGbs},
    {"Shape", T::kText, "OCI_SHAPE", {}, {}, &C::Shape},
    {"MaxInstances", T::kInt, "OCI_MAX_INSTANCES", "1", {}, &C::MaxInstances},
    {"SSHPublicKey", T::kText, "OCI_SSH_PUBLIC_KEY", {}, {}, &C::SSHPublicKey},
    {"AvailabilityDomains", T::kList, "OCI_AVAILABILITY_DOMAIN", {}, ",", &C::AvailabilityDomains},
    {"BootVolumeSizeInGbs",
     T::kInt64,
     "OCI_BOOT_VOLUME_SIZE_IN_GBS",
     {},
     {},
     &C::BootVolumeSizeInGbs},
    {"BootVolumeId", T::kText, "OCI_BOOT_VOLUME_ID", {}, {}, &C::BootVolumeId},
    {"NTFYEnabled", T::kBool, "NTFY_ENABLED", "false", {}, &C::NTFYEnabled},
    {"NTFYServer", T::kText, "NTFY_SERVER", kDefaultNtfyServer, {}, &C::NTFYServer},
    {"NTFYTopic", T::kText, "NTFY_TOPIC", {}, {}, &C::NTFYTopic},
    {"NTFYToken", T::kText, "NTFY_TOKEN", {}, {}, &C::NTFYToken},
    {"NTFYPriority", T::kInt, "NTFY_PRIORITY", "3", {}, &C::NTFYPriority},
    {"AssignPublicIP", T::kBool, "OCI_ASSIGN_PUBLIC_IP", "false", {}, &C::AssignPublicIP},
    {"NTFYNotifyFailures", T::kBool, "NTFY_NOTIFY_FAILURES", "true", {}, &C::NTFYNotifyFailures},
    {"NTFYHeartbeatHours",
     T::kInt,
     "NTFY_HEARTBEAT_HOURS",
     "0",
     {},
     &C::NTFYHeartbeatHours,
     IntegerBounds{0, kMaxHeartbeatHours}},
    {"BackoffWhenThrottled",
     T::kBool,
     "OCI_BACKOFF_WHEN_THROTTLED",
     "false",
     {},
     &C::BackoffWhenThrottled},
    {"AlwaysFreeOnly", T::kBool, "OCI_ALWAYS_FREE_ONLY", "false", {}, &C::AlwaysFreeOnly},
    {"AlwaysFreeA1Ocpus", T::kFloat32, "OCI_ALWAYS_FREE_A1_OCPUS", "0", {}, &C::AlwaysFreeA1Ocpus},
    {"AlwaysFreeA1MemoryInGbs",
     T::kFloat32,
     "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS",
     "0",
     {},
     &C::AlwaysFreeA1MemoryInGbs},
    {"CheckCapacityFirst",
     T::kBool,
     "OCI_CHECK_CAPACITY_FIRST",
     "false",
     {},
     &C::CheckCapacityFirst},
};

// An allowance is an amount: a negative or infinite one would let every launch pass or none.
bool validAllowance(float value) {
  return std::isfinite(value) && value >= 0;
}

}  // namespace

Status Config::validate() const {
  if (!BootVolumeId.empty() && BootVolumeSizeInGbs != 0)
    return fail(std::string(kBootVolumeWithSize));
  if (!BootVolumeId.empty() && AvailabilityDomains.empty()) {
    return fail(std::string(kBootVolumeWithoutDomain));
  }
  if (!validAllowance(AlwaysFreeA1Ocpus)) return fail(std::string(kBadA1Ocpus));
  if (!validAllowance(AlwaysFreeA1MemoryInGbs)) return fail(std::string(kBadA1Memory));
  return {};
}

std::span<const Field<Config>> configFields() {
  return kFields;
}

}  // namespace oci
