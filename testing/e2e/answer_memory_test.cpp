// The real binaries under the largest answers each of their reads admits (16 MiB for a success,
// the first 1 MiB of an error): each run to its end, with its line for the case, holding no more
// than 64 MiB of resident memory at its peak (a 1 GB Always Free VM runs the launcher for days).
// The peak is the program's own, as its parent's wait4 reports it (support/peak_memory.py, whose
// few MiB a forked program starts from): skipped under AddressSanitizer (its shadow memory) and
// under an emulator (whose own memory counts too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "base/json_body.h"
#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;

constexpr long kMostResidentKib = 64 * 1024;
constexpr int64_t kSuccessBody = 16 << 20;
constexpr int64_t kErrorBody = 1 << 20;

json huge(int64_t bytes, std::string_view shape, int status = 200) {
  return {{"status", status}, {"huge_body", bytes}, {"huge_shape", shape}};
}

// One page of `count` instances, each with a member of `bytes` bytes, another page announced.
json pageWithLongTexts(int count, size_t bytes, std::string_view member) {
  const json instance = {{"shape", "VM.Standard.E2.1.Micro"},
                         {"lifecycleState", "RUNNING"},
                         {"displayName", member == "displayName" ? std::string(bytes, 'x') : "a"},
                         {"metadata", member == "metadata" ? std::string(bytes, 'x') : "a"}};
  json page = {{"body", json::array()}, {"headers", {{"opc-next-page", "more"}}}};
  for (int i = 0; i < count; ++i) page["body"].push_back(instance);
  return page;
}

using Operations = std::map<std::string, json>;

struct Case {
  std::string name;
  bool check;  // oci-launcher-check; else oci-launcher, once
  // Made only when the case runs: the test process stays small.
  std::function<Operations()> operations;
  std::string line;                 // a line of the run's output that starts so
  testing::Settings settings = {};  // besides the healthy ones
  // Real speed by default: a 16 MiB answer through the fake takes a second or two, longer on a
  // busy machine, which the call limits must not see multiplied. An answer that is retried after
  // pauses runs faster.
  int speedUp = 0;
};

// GoogleTest and ctest show the case by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::string peakMemoryScript() {
  return (std::filesystem::path(OCIL_FAKEOCI_SCRIPT).parent_path().parent_path() / "support" /
          "peak_memory.py")
      .string();
}

class AnswerMemory : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerMemory, PeakResidentMemoryStaysBounded) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory counts in the peak; the native builds "
                  "measure it";
#endif
  if (testing::emulated()) {
    GTEST_SKIP() << "the emulator's own memory counts in the peak; the native builds measure it";
  }
  const Case& c = GetParam();
  testing::EndToEndHome home;
  home.enableNtfy();
  if (c.check) {
    home.options.binary = testing::checkBinary();
    home.options.captureStandardOutput = true;
    home.settings["OCI_AVAILABILITY_DOMAIN"] = "Fake:EU-FRANKFURT-1-AD-1";
  }
  for (const auto& [name, value] : c.settings) home.settings[name] = value;
  home.options.speedUp = c.speedUp;
  for (auto& [operation, script] : c.operations()) {
    home.scenario["operations"][operation] = std::move(script);
  }
  const std::string peakFile = home.dir / "peak-kib";
  home.options.wrapper = {OCIL_PYTHON, "-B", peakMemoryScript(), peakFile};
  const auto start = std::chrono::steady_clock::now();
  const testing::BinaryRun run = home.run();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  long peakKib = -1;
  std::ifstream(peakFile) >> peakKib;
  std::printf("%s: peak %ld KiB in %lld ms\n", c.name.c_str(), peakKib,
              static_cast<long long>(took.count()));
  EXPECT_NE(run.exitStatus, -1) << "killed at the limit";
  EXPECT_GT(peakKib, 0);
  EXPECT_LE(peakKib, kMostResidentKib);
  bool found = false;
  for (const std::string& line : run.logLines()) found = found || line.starts_with(c.line);
  EXPECT_TRUE(found) << "no line starting " << c.line << " in:\n"
                     << run.standardError.substr(0, 4000);
}

json always(json answer) {
  return {{"default", std::move(answer)}};
}

// A listing whose pages keep coming: `pages` of them, each `answer`, the last without a next.
json pages(json answer, int count) {
  json last = answer;
  last["headers"]["opc-next-page"] = nullptr;
  json answers = json::array();
  for (int i = 1; i < count; ++i) answers.push_back(answer);
  answers.push_back(last);
  return {{"answers", answers}};
}

const std::string kDiscovery =
    "Error listing availability domains: failed to list availability domains: ";
const std::string kCensus = "Error listing instances: failed to list instances: ";

INSTANTIATE_TEST_SUITE_P(
    LargestAnswers, AnswerMemory,
    ::testing::Values(
        Case{
            "DomainsOfEmptyObjects", false,
            [] {
              return Operations{{"ListAvailabilityDomains", always(huge(kSuccessBody, "objects"))}};
            },
            kDiscovery},
        Case{
            "DomainsOfOneObject", false,
            [] {
              return Operations{{"ListAvailabilityDomains", always(huge(kSuccessBody, "members"))}};
            },
            kDiscovery},
        Case{"DomainsNested", false,
             [] {
               return Operations{{"ListAvailabilityDomains", always(huge(kSuccessBody, "nested"))}};
             },
             kDiscovery},
        Case{"CensusPagesOfEmptyObjects", false,
             [] {
               return Operations{{"ListInstances", pages(huge(kSuccessBody, "objects"), 3)}};
             },
             kCensus},
        Case{"CensusPagesWithLongUnreadTexts", false,
             [] {
               return Operations{
                   {"ListInstances",
                    pages(pageWithLongTexts(10, kMaxJsonTextBytes - 100, "metadata"), 2)}};
             },
             "Instance created"},
        Case{"CensusPagesWithLongNames", false,
             [] {
               return Operations{
                   {"ListInstances",
                    pages(pageWithLongTexts(5, kMaxJsonTextBytes - 100, "displayName"), 2)}};
             },
             kCensus},
        Case{"LaunchAnswerOfOneObject", false,
             [] {
               return Operations{{"LaunchInstance", always(huge(kSuccessBody, "members"))}};
             },
             "Instance created"},
        Case{"LaunchErrorOfOneObject",
             false,
             [] {
               return Operations{{"LaunchInstance", always(huge(kErrorBody, "members", 500))}};
             },
             "Something went wrong in domain Fake:EU-FRANKFURT-1-AD-1: 500 ",
             {},
             20},
        Case{"NtfyAnswerString", false,
             [] {
               return Operations{{"ntfy", always(huge(kSuccessBody, "string"))}};
             },
             "NTFY notification sent successfully"},
        Case{"CheckObjectsOfManyMembers", true,
             [] {
               return Operations{{"GetSubnet", always(huge(kSuccessBody, "members"))},
                                 {"GetImage", always(huge(kSuccessBody, "members"))},
                                 {"NtfyHealth", always(huge(kSuccessBody, "members"))}};
             },
             "FAIL subnet: the body holds more than 50000 JSON values"},
        Case{"CheckBootVolumeOfManyMembers",
             true,
             [] {
               return Operations{{"GetBootVolume", always(huge(kSuccessBody, "members"))}};
             },
             "FAIL boot volume: the body holds more than 50000 JSON values",
             {{"OCI_BOOT_VOLUME_ID", "ocid1.bootvolume.oc1..b"}}},
        // From a boot volume, so that the shape is judged and its limits read.
        Case{
            "CheckLimitsOfManyMembers",
            true,
            [] {
              return Operations{{"GetResourceAvailability", always(huge(kSuccessBody, "members"))}};
            },
            "warn limits: the limits could not be read: GetResourceAvailability of "
            "standard-a1-core-count in Fake:EU-FRANKFURT-1-AD-1: the body holds more than 50000 "
            "JSON values",
            {{"OCI_BOOT_VOLUME_ID", "ocid1.bootvolume.oc1..b"}}},
        Case{"CheckListingsOfEmptyObjects", true,
             [] {
               return Operations{
                   {"ListShapes", always(huge(kSuccessBody, "objects"))},
                   {"ListImageShapeCompatibilityEntries", always(huge(kSuccessBody, "objects"))},
                   {"ListInstances", always(huge(kSuccessBody, "objects"))}};
             },
             "FAIL census: failed to list instances: page 1 of the answer holds "}),
    [](const ::testing::TestParamInfo<Case>& run) { return run.param.name; });

}  // namespace
}  // namespace oci
