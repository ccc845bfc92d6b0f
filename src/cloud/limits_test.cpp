/*
 * Checks the availability read against a scripted transport: the URL it asks for, the numbers it
 * returns and the errors it passes on. One test makes the call with and without an availability
 * domain; the other feeds it answers that must fail.
 */
#include "cloud/limits.h"

#include <gtest/gtest.h>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

constexpr std::string_view kLimits =
    "https://limits.eu-frankfurt-1.oraclecloud.com/20181025/services/compute/limits/";

class LimitsTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // makeClient comes from the FakeClients base, which is built before this member and outlives it.
  std::unique_ptr<ServiceClient> limits = makeClient(Service::kLimits);
};

TEST_F(LimitsTest, AvailabilityIsReadOnTheLimitsHostWithTheDomainOnlyWhenGiven) {
  // "available" is 0 here, a real value that must come back as present. The other members are not
  // asked for and are skipped.
  transport.answer(200, R"({"used":4,"available":0,"fractionalUsage":1.0,"extra":[1]})");
  const auto domain = GetResourceAvailability(*limits, "standard-a1-core-count",
                                              "ocid1.tenancy.oc1..t", "Uocm:EU-FRANKFURT-1-AD-1");
  ASSERT_TRUE(domain.has_value()) << domain.error().message();
  EXPECT_EQ(domain->used, 4);
  EXPECT_EQ(domain->available, 0);
  // "used" is null and "available" is missing; neither makes the read fail.
  transport.answer(200, R"({"used":null})");
  const auto region = GetResourceAvailability(*limits, "standard-a1-core-regional-count",
                                              "ocid1.tenancy.oc1..t", std::nullopt);
  ASSERT_TRUE(region.has_value()) << region.error().message();
  EXPECT_FALSE(region->available.has_value()) << "a missing member is absent, never 0";
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].method, "GET");
  // The parameters come out sorted by name, and the colon in the domain is sent as %3A.
  EXPECT_EQ(transport.requests[0].url,
            std::string(kLimits) +
                "standard-a1-core-count/resourceAvailability?availabilityDomain="
                "Uocm%3AEU-FRANKFURT-1-AD-1&compartmentId=ocid1.tenancy.oc1..t");
  // With nullopt the parameter is left out entirely, not sent empty.
  EXPECT_EQ(transport.requests[1].url,
            std::string(kLimits) +
                "standard-a1-core-regional-count/resourceAvailability?compartmentId="
                "ocid1.tenancy.oc1..t");
}

TEST_F(LimitsTest, FailuresKeepTheServiceErrorOrSayWhatDidNotDecode) {
  struct Case {
    std::string_view name;
    int status;
    std::string body;
    std::string_view error;  // the decoder's; empty: the service's error is kept
  };
  // The last case sends over two million digits as a single number, which must end in an error and
  // not in a value.
  const Case cases[] = {
      {"no availability data", 404,
       R"({"code":"NotAuthorizedOrNotFound","message":"Authorization failed or requested )"
       R"(resource not found."})",
       ""},
      {"a member of the wrong type", 200, R"({"available":"0"})",
       "member \"available\" is not a number"},
      {"not an object", 200, "[0]", "the answer is not a JSON object"},
      {"not JSON", 200, "{\"available\":", ""},
      {"past the bounds", 200, "{\"available\":" + std::string(size_t{2} << 20, '1') + "}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One answer per case is enough, as neither a 404 nor a body that fails to decode is retried.
    transport.answer(c.status, c.body);
    const auto read = GetResourceAvailability(*limits, "x-count", "t", std::nullopt);
    ASSERT_FALSE(read.has_value());
    // Three ways to judge a case: a 404 must keep the service's status and code, a case with a
    // text must match it exactly, and the two remaining ones, cut-off JSON and the oversized
    // number, need only fail.
    if (c.status == 404) {
      ASSERT_TRUE(read.error().apiError.has_value());
      EXPECT_EQ(read.error().apiError->statusCode, 404);
      EXPECT_EQ(read.error().apiError->code, "NotAuthorizedOrNotFound");
    } else if (!c.error.empty()) {
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace oci
