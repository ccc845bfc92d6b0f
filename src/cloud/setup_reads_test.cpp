#include "cloud/setup_reads.h"

#include <gtest/gtest.h>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

constexpr std::string_view kCompute = "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918";
constexpr std::string_view kNotFound =
    R"({"code":"NotAuthorizedOrNotFound","message":"Authorization failed or requested resource not found."})";

class SetupReadsTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  std::unique_ptr<ServiceClient> compute = makeClient(Service::kCompute);
};

TEST_F(SetupReadsTest, SubnetRecordsReadAsTheServiceSendsThem) {
  transport.answer(200,
                   R"({"id":"s","cidrBlock":"10.0.0.0/24","availabilityDomain":null,)"
                   R"("lifecycleState":"AVAILABLE","prohibitPublicIpOnVnic":true,"extra":[1]})");
  const auto subnet = GetSubnet(*compute, "ocid1.subnet.oc1..a/b");
  ASSERT_TRUE(subnet.has_value()) << subnet.error().error.message();
  EXPECT_EQ(subnet->cidrBlock, "10.0.0.0/24");
  EXPECT_EQ(subnet->availabilityDomain, "");
  EXPECT_TRUE(subnet->prohibitPublicIpOnVnic);
  ASSERT_EQ(transport.requests.size(), 1u);
  // The OCID is one path segment, whatever it holds; its dots go as they are.
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/subnets/ocid1.subnet.oc1..a%2Fb");
  EXPECT_EQ(transport.requests[0].method, "GET");
  transport.answer(404, std::string(kNotFound));
  (void)GetSubnet(*compute, "..");
  EXPECT_EQ(transport.requests[1].url, std::string(kCompute) + "/subnets/%2E%2E");
}

TEST_F(SetupReadsTest, FailuresKeepTheServiceErrorOrSayWhatDidNotDecode) {
  struct Case {
    std::string_view name;
    int status;
    std::string body;
    int apiStatus;  // 0: no ApiError
    std::string_view error;
  };
  const Case cases[] = {
      {"not found", 404, std::string(kNotFound), 404,
       "404 NotAuthorizedOrNotFound: Authorization failed or requested resource not found."},
      {"a member of the wrong type", 200, R"({"lifecycleState":7})", 0,
       "member \"lifecycleState\" is not a string"},
      {"not an object", 200, "[]", 0, "the answer is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport.answer(c.status, c.body);
    const auto image = GetImage(*compute, "i");
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().error.message(), c.error);
    EXPECT_EQ(image.error().apiError ? image.error().apiError->statusCode : 0, c.apiStatus);
  }
}

TEST_F(SetupReadsTest, ImageShapesFollowEveryPageWithTheirBounds) {
  transport.answer(200,
                   R"([{"shape":"VM.Standard.A1.Flex","ocpuConstraints":{"min":1,"max":80},)"
                   R"("memoryConstraints":{"minInGBs":1,"maxInGBs":512}}])",
                   {{"opc-next-page", "next 2"}});
  transport.answer(200, R"([{"shape":"VM.Standard.E2.1.Micro","ocpuConstraints":null}])");
  const auto shapes = ListImageShapeCompatibilityEntries(*compute, "i");
  ASSERT_TRUE(shapes.has_value()) << shapes.error().error.message();
  ASSERT_EQ(shapes->size(), 2u);
  EXPECT_EQ((*shapes)[0].shape, "VM.Standard.A1.Flex");
  ASSERT_TRUE((*shapes)[0].ocpus && (*shapes)[0].memoryInGBs);
  EXPECT_EQ((*shapes)[0].ocpus->max, 80);
  EXPECT_EQ((*shapes)[0].memoryInGBs->max, 512);
  EXPECT_FALSE((*shapes)[1].ocpus);
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/images/i/shapes");
  EXPECT_EQ(transport.requests[1].url, std::string(kCompute) + "/images/i/shapes?page=next+2");
}

TEST_F(SetupReadsTest, BootVolumeSizeIsAnInteger) {
  transport.answer(200,
                   R"({"availabilityDomain":"AD-1","lifecycleState":"AVAILABLE","sizeInGBs":50})");
  const auto volume = GetBootVolume(*compute, "b");
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(volume->sizeInGBs, 50);
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/bootVolumes/b");
  transport.answer(200, R"({"sizeInGBs":"50"})");
  EXPECT_EQ(GetBootVolume(*compute, "b").error().error.message(),
            "member \"sizeInGBs\" is not an integer");
}

}  // namespace
}  // namespace oci
