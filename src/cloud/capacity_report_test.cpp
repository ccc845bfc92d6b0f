/*
 * Checks how a compute capacity report is asked for and how its answer is read, with a scripted
 * transport standing in for the service. The body and status tests call the free functions
 * directly, while the fixture's tests go through a client and so cover the request, the decoding
 * and the error texts as well. A Config becomes JSON in capacityReportJson, is posted, decoded
 * into a CapacityReport and reduced by hostCapacity to a HostCapacity. An answer has to be
 * scripted before report() runs, except where the request must fail before sending.
 */
#include "cloud/capacity_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"
#include "support/worked_example.h"

namespace oci {
namespace {

class CapacityReportTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // Builds a new client for each call, but they share the fixture's transport, where answers are
  // queued and sent requests are kept.
  CallResult<CapacityReport> report(const Config& cfg) {
    return CreateComputeCapacityReport(*makeClient(Service::kCompute), cfg, "AD-1");
  }
};

// 1.5 has an exact binary form, so the expected JSON can spell it as 1.5 without rounding digits.
Config flexible() {
  Config cfg = testing::workedExample();
  cfg.Shape = "VM.Standard.A1.Flex";
  cfg.OCPUS = 1.5;
  cfg.MemoryInGbs = 12;
  return cfg;
}

// The size goes as the launch body writes it; a fixed shape is asked about in its own size.
TEST(CapacityReportBody, AsksForTheLaunchSizeOfAFlexibleShapeOnly) {
  EXPECT_EQ(*capacityReportJson(flexible(), "AD-1"),
            R"({"availabilityDomain":"AD-1","compartmentId":"tenancy-1","shapeAvailabilities":)"
            R"([{"instanceShape":"VM.Standard.A1.Flex","instanceShapeConfig":)"
            R"({"memoryInGBs":12,"ocpus":1.5}}]})");
  // OCPUS and MemoryInGbs stay set here, so only the shape's name can be what drops
  // instanceShapeConfig from the body.
  Config fixed = flexible();
  fixed.Shape = "VM.Standard.E2.1.Micro";
  EXPECT_EQ(*capacityReportJson(fixed, "AD-2"),
            R"({"availabilityDomain":"AD-2","compartmentId":"tenancy-1","shapeAvailabilities":)"
            R"([{"instanceShape":"VM.Standard.E2.1.Micro"}]})");
  // The suffix in another letter case is no flexible shape's name.
  EXPECT_FALSE(sizedByOcpusAndMemory("VM.Standard.A1.flex"));
}

TEST_F(CapacityReportTest, PostsTheBodyAndReadsTheFirstShapesStatus) {
  // The second element says AVAILABLE, so reading any element but the first would turn the result
  // around.
  transport.answer(200, R"({"compartmentId":"tenancy-1","availabilityDomain":"AD-1",)"
                        R"("shapeAvailabilities":[{"instanceShape":"VM.Standard.A1.Flex",)"
                        R"("availabilityStatus":"OUT_OF_HOST_CAPACITY","availableCount":0},)"
                        R"({"availabilityStatus":"AVAILABLE"}],"timeCreated":"x"})");
  const auto got = report(flexible());
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // A count of 0 that the service sent must arrive as 0.0, which is different from nullopt for a
  // count it left out.
  EXPECT_EQ(*got, (CapacityReport{"OUT_OF_HOST_CAPACITY", 0.0}));
  EXPECT_EQ(hostCapacity(*got), HostCapacity::kOutOfHostCapacity);
  ASSERT_EQ(transport.requests.size(), 1u);
  EXPECT_EQ(transport.requests[0].method, "POST");
  EXPECT_EQ(transport.requests[0].url,
            "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/computeCapacityReports");
  // The exact text of this body is pinned in the CapacityReportBody test, so here it is enough
  // that the same text was sent.
  EXPECT_EQ(transport.requests[0].body, *capacityReportJson(flexible(), "AD-1"));
}

TEST(CapacityReportStatus, OnlyOcisOwnWordsDecide) {
  const std::pair<std::string_view, HostCapacity> cases[] = {
      {"AVAILABLE", HostCapacity::kHasCapacity},
      {"OUT_OF_HOST_CAPACITY", HostCapacity::kOutOfHostCapacity},
      {"HARDWARE_NOT_SUPPORTED", HostCapacity::kHardwareNotSupported},
      {"available", HostCapacity::kUnknown},
      {"", HostCapacity::kUnknown},
      {"UNKNOWN_ENUM_VALUE", HostCapacity::kUnknown},
  };
  for (const auto& [status, expected] : cases) {
    EXPECT_EQ(hostCapacity({std::string(status), std::nullopt}), expected) << status;
  }
}

// What the report cannot read is an error behind the operation's prefix, with what the service
// answered; a list without elements is a report that says nothing.
TEST_F(CapacityReportTest, AnswersThatDoNotDecode) {
  struct Case {
    std::string_view name;
    int status;
    std::string_view body;
    std::string_view error;  // empty: a report without a status
  };
  const Case cases[] = {
      {"empty list", 200, R"({"shapeAvailabilities":[]})", ""},
      {"no list", 200, R"({})", ""},
      {"null", 200, R"({"shapeAvailabilities":null})", ""},
      {"not an object", 200, R"([])", "the answer is not a JSON object"},
      {"list of texts", 200, R"({"shapeAvailabilities":["AVAILABLE"]})",
       R"(member "shapeAvailabilities" is not a list of objects)"},
      {"status a number", 200, R"({"shapeAvailabilities":[{"availabilityStatus":1}]})",
       R"(member "availabilityStatus" of element 0 of shapeAvailabilities is not a string)"},
      {"not found", 404, R"({"code":"NotAuthorizedOrNotFound","message":"no"})",
       "Error returned by Compute Service. Http Status Code: 404."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one transport, so an answer left over from an earlier case must not be
    // served to this one.
    transport.script.clear();
    transport.answer(c.status, std::string(c.body));
    const auto got = report(flexible());
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(hostCapacity(*got), HostCapacity::kUnknown);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    // Only the start is compared, because the text for the 404 goes on after the part listed in
    // the table.
    EXPECT_TRUE(got.error().message().starts_with(std::string(kCapacityReportFailed) +
                                                  std::string(c.error)))
        << got.error().message();
    // The status is kept even when a 200 answer fails to decode, whereas apiError is set only for
    // the 404, the one case where the service itself reported an error.
    EXPECT_TRUE(got.error().httpStatus.has_value());
    EXPECT_EQ(got.error().apiError.has_value(), c.status == 404);
  }
}

TEST_F(CapacityReportTest, ANonFiniteSizeIsNeverSent) {
  Config cfg = flexible();
  // JSON has no way to write NaN, so building the body fails; no answer is scripted because
  // nothing may reach the transport.
  cfg.OCPUS = std::numeric_limits<float>::quiet_NaN();
  const auto got = report(cfg);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(),
            std::string(kCapacityReportFailed) + "json: unsupported value: NaN");
  EXPECT_TRUE(transport.requests.empty());
}

}  // namespace
}  // namespace oci
