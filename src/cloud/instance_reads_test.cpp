/*
 * Runs the three Compute reads against a scripted transport and checks both what they decode and
 * what they send. A test queues answers with transport.answer, calls a read, and then looks at the
 * result or at transport.requests, which records the requests in order. The first test follows
 * good answers through to the exact URLs; the second walks a table of bad answers and checks how
 * each error message starts.
 */
#include "cloud/instance_reads.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_clients.h"
#include "support/scripted_transport.h"

namespace oci {
namespace {

constexpr std::string_view kCompute = "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918";

class InstanceReadsTest : public ::testing::Test, protected testing::FakeClients {
 protected:
  // Built after the FakeClients base, whose makeClient it needs. GoogleTest makes a new fixture
  // for each test, so answers and recorded requests do not carry over.
  std::unique_ptr<ServiceClient> compute = makeClient(Service::kCompute);
};

TEST_F(InstanceReadsTest, RecordsReadAsTheServiceSendsThem) {
  // The unknown member "extra" shows that members the read does not ask for are skipped, whatever
  // their type.
  transport.answer(200, R"({"id":"ocid1.instance.oc1..i","displayName":"instance-1",)"
                        R"("availabilityDomain":"AD-1","lifecycleState":"RUNNING",)"
                        R"("shape":"VM.Standard.A1.Flex","imageId":"img",)"
                        R"("shapeConfig":{"ocpus":2,"memoryInGBs":12},"extra":[1]})");
  const auto instance = GetInstance(*compute, "ocid1.instance.oc1..i");
  // An ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  EXPECT_EQ(instance->displayName, "instance-1");
  EXPECT_EQ(instance->availabilityDomain, "AD-1");
  EXPECT_EQ(instance->lifecycleState, kRunningState);
  EXPECT_EQ(instance->shape, "VM.Standard.A1.Flex");
  EXPECT_EQ(instance->imageId, "img");
  EXPECT_EQ(instance->size, (InstanceSize{2, 12}));

  // The "opc-next-page" header makes the listing ask again with page=p2. The second answer has no
  // such header, which ends the walk after two requests.
  transport.answer(200,
                   R"([{"id":"a1","instanceId":"i","vnicId":"v1","lifecycleState":"ATTACHED"}])",
                   {{"opc-next-page", "p2"}});
  // "instanceId" and "lifecycleState" are left out here, and the element is still accepted.
  transport.answer(200, R"([{"id":"a2","vnicId":"v2"}])");
  const auto attachments = ListVnicAttachments(*compute, "ocid1.tenancy.oc1..t", "i");
  ASSERT_TRUE(attachments.has_value()) << attachments.error().message();
  ASSERT_EQ(attachments->size(), 2u);
  EXPECT_EQ((*attachments)[0].vnicId, "v1");
  EXPECT_EQ((*attachments)[0].lifecycleState, "ATTACHED");
  EXPECT_EQ((*attachments)[1].vnicId, "v2");

  // A null address reads as an empty text, not as an error.
  transport.answer(200, R"({"privateIp":"10.0.0.5","isPrimary":true,"publicIp":null})");
  const auto vnic = GetVnic(*compute, "v1");
  ASSERT_TRUE(vnic.has_value()) << vnic.error().message();
  EXPECT_EQ(vnic->privateIp, "10.0.0.5");
  EXPECT_EQ(vnic->publicIp, "");
  EXPECT_TRUE(vnic->isPrimary);

  // Four requests for three calls: one for the instance, two for the attachment pages, one for the
  // VNIC. The size is asserted before the loop indexes up to 3.
  ASSERT_EQ(transport.requests.size(), 4u);
  const std::string_view urls[] = {
      "/instances/ocid1.instance.oc1..i",
      "/vnicAttachments?compartmentId=ocid1.tenancy.oc1..t&instanceId=i",
      "/vnicAttachments?compartmentId=ocid1.tenancy.oc1..t&instanceId=i&page=p2",
      "/vnics/v1",
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(transport.requests[i].method, "GET");
    EXPECT_EQ(transport.requests[i].url, std::string(kCompute) + std::string(urls[i]));
  }
}

TEST_F(InstanceReadsTest, BadAnswersAreErrorsThatSayWhy) {
  using Read = std::function<Status(ServiceClient&)>;
  // The three reads return different result types; this reduces each to a Status that keeps only
  // the message, so that one table can hold them all.
  const auto status = [](const auto& result) -> Status {
    if (result) return {};
    return fail(result.error().message());
  };
  const Read instance = [&](ServiceClient& c) { return status(GetInstance(c, "i")); };
  const Read attachments = [&](ServiceClient& c) {
    return status(ListVnicAttachments(c, "t", "i"));
  };
  const Read vnic = [&](ServiceClient& c) { return status(GetVnic(c, "v")); };
  struct Case {
    std::string_view name;
    Read read;
    int status;
    std::string body;
    // Only the start is compared, so the rest of a message, such as the details after "parse
    // error", may vary.
    std::string_view errorStart;
  };
  const Case cases[] = {
      {"instance not found", instance, 404,
       R"({"code":"NotAuthorizedOrNotFound","message":"Authorization failed."})",
       "Error returned by Compute Service. Http Status Code: 404. Error Code: "
       "NotAuthorizedOrNotFound."},
      {"state not a text", instance, 200, R"({"lifecycleState":1})",
       "member \"lifecycleState\" is not a string"},
      {"instance not an object", instance, 200, "[]", "the answer is not a JSON object"},
      {"instance not JSON", instance, 200, "<html>", "parse error"},
      {"attachments not an array", attachments, 200, "{}",
       "page 1 of the answer is not a JSON array"},
      {"attachment not an object", attachments, 200, "[1]",
       "element 0 of page 1 is not a JSON object"},
      {"vnic id not a text", attachments, 200, R"([{"vnicId":false}])",
       "member \"vnicId\" of element 0 of page 1 is not a string"},
      {"public IP not a text", vnic, 200, R"({"publicIp":1})",
       "member \"publicIp\" is not a string"},
      {"primary not a flag", vnic, 200, R"({"isPrimary":"yes"})",
       "member \"isPrimary\" is not true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops any answer that an earlier case left unread, so that each case reads its own.
    transport.script.clear();
    // The default schedule retries a 5xx, never a 404 or a body that does not decode.
    transport.answer(c.status, c.body);
    // The same client serves all the cases, so a case must not depend on what an earlier one left
    // in it.
    const Status read = c.read(*compute);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().message().starts_with(c.errorStart)) << read.error().message();
  }
}

}  // namespace
}  // namespace oci
