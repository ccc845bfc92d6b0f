/*
 * Runs judgeAllowance over a table of launches and compares the withheld flag and both lines of
 * the verdict, so a changed wording in the header's formats fails here too. Each row begins with
 * the same small A1 launch, lets its own function change the settings, and brings the instances
 * the tenancy is to hold, made mostly by the builders at the top. The expected texts are written
 * out with the default limits of 2 OCPUs, 12 GB and 200 GB in them, so new default figures call
 * for new expectations. A separate test looks at fractional sizes and checks the flag alone.
 */
#include "launcher/free_allowance.h"

#include <gtest/gtest.h>

#include <functional>

namespace oci {
namespace {

// Written out apart from the header's kA1FlexShape and kE2MicroShape, so a changed constant there
// shows up as failing rows.
constexpr std::string_view kA1 = "VM.Standard.A1.Flex";
constexpr std::string_view kMicro = "VM.Standard.E2.1.Micro";
// The ending expected when a launch that goes sets neither a boot volume size nor an existing
// volume. It is a std::string because the rows join it to a literal with +.
const std::string kDefaultVolume =
    "a boot volume of the image's default size (about 47 GB for platform images) of the 200 GB "
    "block storage (other volumes are not seen)";

// The initializer goes shape, state, name, size, while the parameters put the name first and the
// state last, so that rows can leave out "RUNNING".
Instance a1(std::string name, double ocpus, double memory, std::string state = "RUNNING") {
  return {std::string(kA1), std::move(state), std::move(name), InstanceSize{ocpus, memory}};
}

// With the size left out of the initializer, the guard lists the instance among its users but adds
// nothing for it.
Instance unsized(std::string name) {
  return {std::string(kA1), "RUNNING", std::move(name)};
}

// Has no size either, yet rows with these expect an empty unsizedLine: micro instances are counted
// by number, and the report of unknown sizes concerns A1 alone.
Instance micro(std::string name) {
  return {std::string(kMicro), "RUNNING", std::move(name)};
}

TEST(FreeAllowance, JudgesTheLaunchAgainstWhatTheTenancyUses) {
  struct Case {
    std::string_view name;
    std::function<void(Config&)> settings;  // from an A1 launch of 1 OCPU and 6 GB
    std::vector<Instance> instances;
    bool withheld;
    std::string line;
    // Rows that leave this out expect no line about unknown sizes.
    std::string unsizedLine = "";
  };
  const Case cases[] = {
      {"the whole allowance into an empty tenancy",
       [](Config& c) {
         // Meets both limits exactly, 0 + 2 of 2 and 0 + 12 of 12, which still fits.
         c.OCPUS = 2;
         c.MemoryInGbs = 12;
       },
       {},
       false,
       "Always Free guard: 0 of 2 A1 OCPUs and 0 of 12 GB in use; this launch asks for 2 OCPUs "
       "and 12 GB and " +
           kDefaultVolume},
      {"4 and 24, the old allowance, pass the new one alone",
       [](Config& c) {
         // Withheld with no instance at all, so the list of users prints as "[]".
         c.OCPUS = 4;
         c.MemoryInGbs = 24;
       },
       {},
       true,
       "Always Free guard: launch withheld: 0 of 2 A1 OCPUs and 0 of 12 GB already in use by []; "
       "this launch asks for 4 OCPUs and 24 GB"},
      {"the allowance already taken by two instances",
       [](Config&) {},
       {a1("web", 1, 6), a1("db", 1, 6, "STOPPED")},
       true,
       "Always Free guard: launch withheld: 2 of 2 A1 OCPUs and 12 of 12 GB already in use by "
       "[web db]; this launch asks for 1 OCPUs and 6 GB"},
      {"memory alone past the allowance",
       [](Config& c) { c.MemoryInGbs = 8; },
       {a1("web", 1, 6)},
       true,
       "Always Free guard: launch withheld: 1 of 2 A1 OCPUs and 6 of 12 GB already in use by "
       "[web]; this launch asks for 1 OCPUs and 8 GB"},
      {"terminated instances and other shapes do not count; filling it exactly fits",
       [](Config& c) {
         // In use are 0.5 + 1 = 1.5 OCPUs and 3 + 6 = 9 GB; the 0.5 and 3 asked for bring them to
         // exactly 2 and 12. Counting the terminated instance or the E4 one would withhold the
         // launch.
         c.OCPUS = 0.5;
         c.MemoryInGbs = 3;
         c.BootVolumeSizeInGbs = 50;
       },
       {a1("half", 0.5, 3),
        a1("gone", 2, 12, "TERMINATED"),
        {"VM.Standard.E4.Flex", "RUNNING", "amd", InstanceSize{8, 64}},
        a1("one", 1, 6)},
       false,
       "Always Free guard: 1.5 of 2 A1 OCPUs and 9 of 12 GB in use; this launch asks for 0.5 "
       "OCPUs and 3 GB and a 50 GB boot volume of the 200 GB block storage (other volumes are not "
       "seen)"},
      {"an account with another allowance says so",
       [](Config& c) {
         // The same request as the withheld one above. Both overrides are needed: with one left at
         // 0, the default 2 OCPUs or 12 GB would still withhold it.
         c.OCPUS = 4;
         c.MemoryInGbs = 24;
         c.AlwaysFreeA1Ocpus = 4;
         c.AlwaysFreeA1MemoryInGbs = 24;
       },
       {},
       false,
       "Always Free guard: 0 of 4 A1 OCPUs and 0 of 24 GB in use; this launch asks for 4 OCPUs "
       "and 24 GB and " +
           kDefaultVolume},
      {"an instance without a size is not counted, and the log says so",
       [](Config&) {},
       {unsized("odd"), a1("web", 1, 6)},
       false,
       "Always Free guard: 1 of 2 A1 OCPUs and 6 of 12 GB in use; this launch asks for 1 OCPUs "
       "and 6 GB and " +
           kDefaultVolume,
       "Always Free guard: the listing gives no size for [odd], so they are not counted"},
      {"an instance without a size does not hide what the others already use",
       [](Config&) {},
       {unsized("odd"), a1("big", 2, 12)},
       true,
       "Always Free guard: launch withheld: 2 of 2 A1 OCPUs and 12 of 12 GB already in use by "
       "[odd big]; this launch asks for 1 OCPUs and 6 GB",
       "Always Free guard: the listing gives no size for [odd], so they are not counted"},
      {"a size no instance can have is not counted either",
       [](Config&) {},
       {a1("neg", -2, -12), a1("web", 1, 6)},
       false,
       "Always Free guard: 1 of 2 A1 OCPUs and 6 of 12 GB in use; this launch asks for 1 OCPUs "
       "and 6 GB and " +
           kDefaultVolume,
       "Always Free guard: the listing gives no size for [neg], so they are not counted"},
      {"a second micro instance, from an existing boot volume",
       [](Config& c) {
         // The full A1 use in the list must not matter here, since only instances of the
         // configured shape count: 1 of 2 is taken, so one more fits.
         c.Shape = kMicro;
         c.BootVolumeId = "ocid1.bootvolume.oc1..b";
       },
       {micro("m1"), a1("web", 2, 12)},
       false,
       "Always Free guard: 1 of 2 VM.Standard.E2.1.Micro instances in use; this launch asks for "
       "one more and boots from OCI_BOOT_VOLUME_ID"},
      {"a third micro instance",
       [](Config& c) { c.Shape = kMicro; },
       {micro("m1"), micro("m2")},
       true,
       "Always Free guard: launch withheld: 2 of 2 VM.Standard.E2.1.Micro instances already in "
       "use by [m1 m2]"},
      {"a shape outside the allowance, whatever the tenancy runs",
       [](Config& c) { c.Shape = "VM.Standard.E4.Flex"; },
       {},
       true,
       "Always Free guard: launch withheld: VM.Standard.E4.Flex is not an Always Free shape "
       "(those are VM.Standard.A1.Flex and VM.Standard.E2.1.Micro)"},
      {"a shape differing in letter case is outside it too",
       [](Config& c) { c.Shape = "vm.standard.a1.flex"; },
       {},
       true,
       "Always Free guard: launch withheld: vm.standard.a1.flex is not an Always Free shape "
       "(those are VM.Standard.A1.Flex and VM.Standard.E2.1.Micro)"},
      {"a boot volume larger than all the block storage",
       [](Config& c) { c.BootVolumeSizeInGbs = 201; },
       {},
       true,
       "Always Free guard: launch withheld: a boot volume of 201 GB is more than the 200 GB of "
       "Always Free block storage"},
      {"a boot volume of all the block storage",
       [](Config& c) { c.BootVolumeSizeInGbs = 200; },
       {},
       false,
       "Always Free guard: 0 of 2 A1 OCPUs and 0 of 12 GB in use; this launch asks for 1 OCPUs "
       "and 6 GB and a 200 GB boot volume of the 200 GB block storage (other volumes are not "
       "seen)"},
  };
  for (const auto& c : cases) {
    // A new Config for each row keeps one row's changes out of the next.
    Config cfg;
    cfg.Shape = kA1;
    cfg.OCPUS = 1;
    cfg.MemoryInGbs = 6;
    // Has to follow the common settings, which would otherwise overwrite what the row changes.
    c.settings(cfg);
    const AllowanceVerdict verdict = judgeAllowance(cfg, c.instances);
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_EQ(verdict.withheld, c.withheld) << c.name;
    EXPECT_EQ(verdict.line, c.line) << c.name;
    EXPECT_EQ(verdict.unsizedLine, c.unsizedLine) << c.name;
  }
}

// Fractional sizes add up in binary floating point; exactly the allowance must still fit.
TEST(FreeAllowance, TenthsThatAddUpToTheAllowanceFit) {
  Config cfg;
  cfg.Shape = kA1;
  // The float literals and the double sizes round differently: 0.1 + 0.2f is about 0.3000000030
  // against a limit of 0.3000000119, so sum and limit are not the same number even where the
  // decimals agree.
  cfg.OCPUS = 0.2f;
  cfg.MemoryInGbs = 0.3f;
  cfg.AlwaysFreeA1Ocpus = 0.3f;
  cfg.AlwaysFreeA1MemoryInGbs = 0.6f;
  // OCPUs come to 0.1 + 0.2 of 0.3 and memory to 0.3 + 0.3 of 0.6, both at the limit.
  EXPECT_FALSE(judgeAllowance(cfg, {a1("a", 0.1, 0.3)}).withheld);
  // Memory still just fits, so the OCPUs alone withhold it: 0.2 + 0.2 = 0.4 of 0.3. Any leeway for
  // rounding has to stay well below that 0.1.
  EXPECT_TRUE(judgeAllowance(cfg, {a1("a", 0.2, 0.3)}).withheld);
}

}  // namespace
}  // namespace oci
