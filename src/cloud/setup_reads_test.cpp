/*
 * Checks the Compute reads end to end against a scripted transport: a test queues the HTTP
 * answers, calls an operation, then looks at the decoded result and at the URLs recorded in
 * transport.requests. Answers are used up in the order they were queued, so each must be in place
 * before the call that reads it. Together the tests pin the encoding of path and query, the
 * following of pages and its limit, and the exact error texts.
 */
#include "cloud/setup_reads.h"

#include <gtest/gtest.h>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

// Ends with the API version, so each expected URL below is this prefix plus the operation's own
// path.
constexpr std::string_view kCompute = "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918";
constexpr std::string_view kNotFound =
    R"({"code":"NotAuthorizedOrNotFound","message":"Authorization failed or requested resource not found."})";

class SetupReadsTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // Base classes are constructed before members, so the fakes already exist when this initializer
  // runs.
  std::unique_ptr<ServiceClient> compute = makeClient(Service::kCompute);
};

// The answer mixes a null member, several left out and an unknown one ("extra"); none of them may
// make decoding fail.
TEST_F(SetupReadsTest, SubnetRecordsReadAsTheServiceSendsThem) {
  transport.answer(200,
                   R"({"id":"s","cidrBlock":"10.0.0.0/24","availabilityDomain":null,)"
                   R"("lifecycleState":"AVAILABLE","prohibitPublicIpOnVnic":true,"extra":[1]})");
  const auto subnet = GetSubnet(*compute, "ocid1.subnet.oc1..a/b");
  ASSERT_TRUE(subnet.has_value()) << subnet.error().message();
  EXPECT_EQ(subnet->cidrBlock, "10.0.0.0/24");
  EXPECT_EQ(subnet->availabilityDomain, "");
  EXPECT_TRUE(subnet->prohibitPublicIpOnVnic);
  // Asserted rather than expected, because the next lines index into the vector.
  ASSERT_EQ(transport.requests.size(), 1u);
  // The OCID is one path segment, whatever it holds; its dots go as they are.
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/subnets/ocid1.subnet.oc1..a%2Fb");
  EXPECT_EQ(transport.requests[0].method, "GET");
  // Only the URL of this second call matters, so its result is dropped. An id of dots alone must
  // arrive as "%2E%2E".
  transport.answer(404, std::string(kNotFound));
  (void)GetSubnet(*compute, "..");
  EXPECT_EQ(transport.requests[1].url, std::string(kCompute) + "/subnets/%2E%2E");
}

TEST_F(SetupReadsTest, FailuresKeepTheServiceErrorOrSayWhatDidNotDecode) {
  struct Case {
    std::string_view name;
    int status;
    std::string body;
    // Also tells whether the failure must carry the service's own error or only a decoding
    // message.
    int apiStatus;  // 0: no ApiError
    std::string_view error;
  };
  const Case cases[] = {
      {"not found", 404, std::string(kNotFound), 404,
       "Error returned by Compute Service. Http Status Code: 404. Error Code: "
       "NotAuthorizedOrNotFound. Opc request id: "},
      {"a member of the wrong type", 200, R"({"lifecycleState":7})", 0,
       "member \"lifecycleState\" is not a string"},
      {"not an object", 200, "[]", 0, "the answer is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport.answer(c.status, c.body);
    const auto image = GetImage(*compute, "i");
    ASSERT_FALSE(image.has_value());
    const CallError& error = image.error();
    // The service's text is compared by its start, since more follows the request id label. A
    // decoding error has a fixed text and is compared whole.
    if (error.apiError) {
      EXPECT_EQ(error.message(), error.apiError->text());
      EXPECT_TRUE(error.message().starts_with(c.error)) << error.message();
      EXPECT_EQ(error.apiError->code, "NotAuthorizedOrNotFound");
      EXPECT_EQ(error.apiError->message, "Authorization failed or requested resource not found.");
    } else {
      EXPECT_EQ(error.message(), c.error);
    }
    // Ties the branch taken above to the case: 404 for the service's error, 0 where the answer
    // came but did not decode.
    EXPECT_EQ(error.apiError ? error.apiError->statusCode : 0, c.apiStatus);
    // The HTTP status is kept even when the body is what failed, hence "200 OK" on an error.
    EXPECT_EQ(error.httpStatus, c.status == 404 ? "404 Not Found" : "200 OK");
  }
}

TEST_F(SetupReadsTest, ImageShapesFollowEveryPageWithTheirBounds) {
  // The page token holds a space to show that it is encoded on its way into the next URL, where it
  // becomes "next+2".
  transport.answer(200,
                   R"([{"shape":"VM.Standard.A1.Flex","ocpuConstraints":{"min":1,"max":80},)"
                   R"("memoryConstraints":{"minInGBs":1,"maxInGBs":512}}])",
                   {{"opc-next-page", "next 2"}});
  // With no "opc-next-page" header this page is the last. Its constraints are null in one case and
  // missing in the other.
  transport.answer(200, R"([{"shape":"VM.Standard.E2.1.Micro","ocpuConstraints":null}])");
  const auto shapes = ListImageShapeCompatibilityEntries(*compute, "i");
  ASSERT_TRUE(shapes.has_value()) << shapes.error().message();
  ASSERT_EQ(shapes->size(), 2u);
  EXPECT_EQ((*shapes)[0].shape, "VM.Standard.A1.Flex");
  // Both optionals are asserted before the lines below dereference them.
  ASSERT_TRUE((*shapes)[0].ocpus && (*shapes)[0].memoryInGBs);
  EXPECT_EQ((*shapes)[0].ocpus->max, 80);
  EXPECT_EQ((*shapes)[0].memoryInGBs->max, 512);
  EXPECT_FALSE((*shapes)[1].ocpus);
  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/images/i/shapes");
  EXPECT_EQ(transport.requests[1].url, std::string(kCompute) + "/images/i/shapes?page=next+2");
}

TEST_F(SetupReadsTest, TenancyShapesFollowEveryPageOfTheDomainAsked) {
  // The member "defaultPerOcpuInGBs" has no field in Shape and must be passed over without an
  // error.
  transport.answer(
      200,
      R"([{"shape":"VM.Standard.A1.Flex","isFlexible":true,"ocpus":1,"memoryInGBs":6,)"
      R"("ocpuOptions":{"min":1,"max":80},"memoryOptions":{"minInGBs":1,"maxInGBs":512,)"
      R"("defaultPerOcpuInGBs":6,"minPerOcpuInGBs":1,"maxPerOcpuInGBs":64},)"
      R"("quotaNames":["standard-a1-core-count","standard-a1-memory-count"]}])",
      {{"opc-next-page", "2"}});
  transport.answer(200, R"([{"shape":"VM.Standard.E2.1.Micro","isFlexible":false,"ocpus":1,)"
                        R"("memoryInGBs":1,"ocpuOptions":null,"memoryOptions":null}])");
  const auto shapes = ListShapes(*compute, "ocid1.tenancy.oc1..t", "Uocm:EU-FRANKFURT-1-AD-1");
  ASSERT_TRUE(shapes.has_value()) << shapes.error().message();
  ASSERT_EQ(shapes->size(), 2u);
  const Shape& a1 = (*shapes)[0];
  EXPECT_TRUE(a1.isFlexible);
  ASSERT_TRUE(a1.ocpuOptions && a1.memoryOptions && a1.memoryPerOcpu);
  EXPECT_EQ(a1.ocpuOptions->max, 80);
  EXPECT_EQ(a1.memoryOptions->max, 512);
  EXPECT_EQ(a1.memoryPerOcpu->min, 1);
  EXPECT_EQ(a1.memoryPerOcpu->max, 64);
  EXPECT_EQ(a1.quotaNames,
            (std::vector<std::string>{"standard-a1-core-count", "standard-a1-memory-count"}));
  const Shape& micro = (*shapes)[1];
  EXPECT_FALSE(micro.isFlexible);
  // An empty optional does not equal 1, so this checks presence and value at once.
  EXPECT_EQ(micro.ocpus, 1);
  EXPECT_EQ(micro.memoryInGBs, 1);
  // One null "memoryOptions" has to leave both memory ranges unset, since both are read from it.
  EXPECT_FALSE(micro.ocpuOptions || micro.memoryOptions || micro.memoryPerOcpu);
  ASSERT_EQ(transport.requests.size(), 2u);
  const std::string first = std::string(kCompute) +
                            "/shapes?availabilityDomain=Uocm%3AEU-FRANKFURT-1-AD-1"
                            "&compartmentId=ocid1.tenancy.oc1..t";
  EXPECT_EQ(transport.requests[0].url, first);
  // The domain and compartment are sent again with the page token; a second page asked for without
  // them would be a different listing.
  EXPECT_EQ(transport.requests[1].url, first + "&page=2");
  // Without a domain, the tenancy's shapes in every domain.
  transport.answer(200, "[]");
  ASSERT_TRUE(ListShapes(*compute, "c", std::nullopt).has_value());
  EXPECT_EQ(transport.requests[2].url, std::string(kCompute) + "/shapes?compartmentId=c");
}

// Each page names a next one, so only the page limit can end the walk. The result is an error, not
// the shapes gathered so far.
TEST_F(SetupReadsTest, AListingThatNeverStopsPagingIsCutOff) {
  // Queues exactly kMaxPages answers, as many as the walk may ask for.
  for (int page = 0; page < kMaxPages; ++page) {
    transport.answer(200, "[]", {{"opc-next-page", "more"}});
  }
  const auto shapes = ListShapes(*compute, "c", std::nullopt);
  ASSERT_FALSE(shapes.has_value());
  // The number fills the "%d" of the listing's text, so this line also changes if kMaxPages does.
  EXPECT_EQ(shapes.error().message(), "the service was still paging after 100 pages of shapes");
  EXPECT_EQ(transport.requests.size(), size_t{kMaxPages});
}

TEST_F(SetupReadsTest, AShapeMemberOfTheWrongTypeIsNamed) {
  struct Case {
    std::string_view body, error;
  };
  // In the second case the missing "maxInGBs" is not the error; the quoted "64" of the per-OCPU
  // pair is. In the last, elements count from 0 and pages from 1, so the second element of the
  // first page is "element 1 of page 1".
  const Case cases[] = {
      {R"([{"shape":"S","isFlexible":"true"}])", "member \"isFlexible\" is not true or false"},
      {R"([{"shape":"S","memoryOptions":{"minInGBs":1,"maxPerOcpuInGBs":"64"}}])",
       "member \"maxPerOcpuInGBs\" is not a number"},
      {R"([{"shape":"S","quotaNames":["a",7]}])", "member \"quotaNames\" is not a list of strings"},
      {R"([{"shape":"S","ocpus":"1"}])", "member \"ocpus\" is not a number"},
      {R"([{"shape":"S"},"VM.Standard.E2.1.Micro"])", "element 1 of page 1 is not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    transport.answer(200, std::string(c.body));
    const auto shapes = ListShapes(*compute, "c", std::nullopt);
    ASSERT_FALSE(shapes.has_value());
    EXPECT_EQ(shapes.error().message(), c.error);
  }
}

TEST_F(SetupReadsTest, BootVolumeSizeIsAnInteger) {
  transport.answer(200,
                   R"({"availabilityDomain":"AD-1","lifecycleState":"AVAILABLE","sizeInGBs":50})");
  const auto volume = GetBootVolume(*compute, "b");
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(volume->sizeInGBs, 50);
  EXPECT_EQ(transport.requests[0].url, std::string(kCompute) + "/bootVolumes/b");
  // A number sent as a string is refused, not converted, even though "50" would parse.
  transport.answer(200, R"({"sizeInGBs":"50"})");
  EXPECT_EQ(GetBootVolume(*compute, "b").error().message(),
            "member \"sizeInGBs\" is not an integer");
}

}  // namespace
}  // namespace oci
