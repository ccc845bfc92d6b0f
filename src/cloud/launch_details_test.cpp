/*
 * Compares launch bodies with their expected text byte for byte, and display names with fixed
 * times. Most tests start from workedExample, change a few settings and pass them through body,
 * which supplies a fixed domain and name. The shared beginning of the body is kept in kCommonHead,
 * so the boot source tests spell out only the end. The last test changes the process's time zone
 * and removes the setting again.
 */
#include "cloud/launch_details.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

#include "support/worked_example.h"

namespace oci {
namespace {

using testing::workedExample;

// Ends right before "sourceDetails", the last member and the one that varies with the boot
// settings. The pieces join without any space or line break, as the body must have none.
constexpr std::string_view kCommonHead =
    R"({"agentConfig":{"isManagementDisabled":false,"isMonitoringDisabled":false,)"
    R"("pluginsConfig":[{"desiredState":"ENABLED","name":"Compute Instance Monitoring"}]},)"
    R"("availabilityConfig":{"recoveryAction":"RESTORE_INSTANCE"},"availabilityDomain":"AD-1",)"
    R"("compartmentId":"tenancy-1","createVnicDetails":{"assignPrivateDnsRecord":true,)"
    R"("assignPublicIp":false,"subnetId":"subnet-1"},"definedTags":{},)"
    R"("displayName":"instance-20250131-0942","freeformTags":{},)"
    R"("instanceOptions":{"areLegacyImdsEndpointsDisabled":false},)"
    R"("metadata":{"ssh_authorized_keys":"key-1"},"shape":"shape-1",)"
    R"("shapeConfig":{"memoryInGBs":24,"ocpus":4},)";

// The domain and display name must stay equal to those in kCommonHead.
std::string body(const Config& cfg) {
  return launchDetailsJson(cfg, "AD-1", "instance-20250131-0942").value();
}

TEST(LaunchDetails, WorkedExampleImageSource) {
  EXPECT_EQ(body(workedExample()),
            std::string(kCommonHead) +
                R"("sourceDetails":{"bootVolumeSizeInGBs":100,"imageId":"image-1",)"
                R"("sourceType":"image"}})");
}

TEST(LaunchDetails, WorkedExampleBootVolumeSource) {
  Config cfg = workedExample();
  cfg.BootVolumeId = "bootvol-1";
  // The worked example has a size of 100, cleared here along with the switch to a boot volume.
  cfg.BootVolumeSizeInGbs = 0;
  EXPECT_EQ(body(cfg),
            std::string(kCommonHead) +
                R"("sourceDetails":{"bootVolumeId":"bootvol-1","sourceType":"bootVolume"}})");
}

// The public IP setting turns the one literal; every other byte stays as it was.
TEST(LaunchDetails, PublicIpChangesOnlyAssignPublicIp) {
  Config cfg = workedExample();
  const std::string without = body(cfg);
  cfg.AssignPublicIP = true;
  std::string expected = without;
  const std::string_view off = R"("assignPublicIp":false,)";
  const size_t at = expected.find(off);
  // Without this check, a missing literal would make the replace below start at npos, which
  // throws.
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, off.size(), R"("assignPublicIp":true,)");
  EXPECT_EQ(body(cfg), expected);
}

TEST(LaunchDetails, SourceDetailsFollowTheBootSettings) {
  struct Case {
    std::string bootVolumeId;
    int64_t size;
    std::string_view sourceDetails;
  };
  // The size matters only without a boot volume, and only above 0: 50 is written, while 0 and -5
  // both leave the member out.
  const Case cases[] = {
      {"", 0, R"({"imageId":"image-1","sourceType":"image"})"},
      {"", 50, R"({"bootVolumeSizeInGBs":50,"imageId":"image-1","sourceType":"image"})"},
      {"", -5, R"({"imageId":"image-1","sourceType":"image"})"},
      {"bv", 0, R"({"bootVolumeId":"bv","sourceType":"bootVolume"})"},
  };
  for (const auto& c : cases) {
    Config cfg = workedExample();
    cfg.BootVolumeId = c.bootVolumeId;
    cfg.BootVolumeSizeInGbs = c.size;
    const std::string json = body(cfg);
    // 16 is the length of "sourceDetails": with its two quotes and the colon, so the tail starts
    // at the value. It runs to the end of the body, hence the extra closing brace in the
    // comparison.
    const std::string tail = json.substr(json.find("\"sourceDetails\":") + 16);
    EXPECT_EQ(tail, std::string(c.sourceDetails) + "}") << c.size;
  }
}

TEST(LaunchDetails, EmptyAndAwkwardSettingsStayValidAndExact) {
  // A default Config has empty texts, which must show up as "" and not vanish.
  Config cfg;
  cfg.OCPUS = 1.5f;
  cfg.MemoryInGbs = 0.1f;
  cfg.SSHPublicKey = "ssh-rsa AAA <me&you> \"x\" \xff";
  const std::string json = body(cfg);
  EXPECT_NE(json.find(R"("shapeConfig":{"memoryInGBs":0.1,"ocpus":1.5})"), std::string::npos);
  EXPECT_NE(
      json.find(R"("ssh_authorized_keys":"ssh-rsa AAA \u003cme\u0026you\u003e \"x\" \ufffd")"),
      std::string::npos);
  EXPECT_NE(json.find(R"("compartmentId":"","createVnicDetails")"), std::string::npos);
  EXPECT_NE(json.find(R"("sourceDetails":{"imageId":"","sourceType":"image"})"), std::string::npos);

  // NaN has no form in JSON, so the whole body must be refused.
  cfg.OCPUS = std::nanf("");
  const auto refused = launchDetailsJson(cfg, "AD-1", "n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "json: unsupported value: NaN");
}

TEST(LaunchDetails, DisplayNameIsLocalDateAndMinute) {
  setenv("TZ", "UTC0", 1);
  tzset();
  // 2025-01-31 09:42:05 UTC; the 5 seconds must not show in the name.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1738316525));
  EXPECT_EQ(instanceDisplayName(at), "instance-20250131-0942");
  // POSIX zone texts count westward, so "XST-10" lies ten hours ahead of UTC and 09:42 becomes
  // 19:42.
  setenv("TZ", "XST-10", 1);
  tzset();
  EXPECT_EQ(instanceDisplayName(at), "instance-20250131-1942");
  // TZ belongs to the whole process, so it is removed for the tests that run later.
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace oci
