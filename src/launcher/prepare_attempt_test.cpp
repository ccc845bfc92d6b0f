#include "launcher/prepare_attempt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_services.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace oci {
namespace {

constexpr std::string_view kSettings =
    "OCI_REGION=eu-frankfurt-1\n"
    "OCI_TENANCY_ID=ocid1.tenancy.oc1..t\n"
    "OCI_USER_ID=ocid1.user.oc1..u\n"
    "OCI_KEY_FINGERPRINT=aa:bb\n"
    "OCI_PRIVATE_KEY_FILENAME=key.pem\n";

// Prepares attempts in a scratch folder that is the working directory, as the program's is; the
// user's home is another scratch folder, without OCI configuration files.
class PrepareAttemptTest : public ::testing::Test, protected testing::FakeServices {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    homePath = home_.path();
  }
  void TearDown() override { EXPECT_EQ(chdir(previous), 0); }

  std::string log() const {
    std::string text;
    for (const auto& w : sink.writes) text += w.substr(20);  // without date and time
    return text;
  }

  testing::TempDir folder, home_;
  char previous[4096];
};

// Each stage's failure ends the preparation with its own line; the stages after it never run.
TEST_F(PrepareAttemptTest, EachFailureGivesItsLine) {
  struct Case {
    const char* name;
    std::string env;  // "" leaves .env out
    std::string line;
    std::string logged;  // what the preparation logged itself before failing
  };
  const Case cases[] = {
      {"no .env", "", "Error loading config: open .env: no such file or directory", ""},
      {"settings that do not convert", "OCI_OCPUS=four\n",
       "Error loading config: env: parse error on field \"OCPUS\" of type \"float32\": "
       "ParseFloat: parsing \"four\": invalid syntax",
       ""},
      {"no key file", std::string(kSettings) + "OCI_PRIVATE_KEY_FILENAME=missing.pem\n",
       "Error building config provider: open missing.pem: no such file or directory", ""},
      {"settings credentials incomplete, no fallback", std::string(kSettings) + "OCI_TENANCY_ID=\n",
       "Error creating compute client: can not create client, bad configuration: did not find a "
       "proper configuration for tenancy",
       "The config specified in .env is not valid, trying the default oci config\n"},
  };
  folder.write("key.pem", testing::rsaPkcs1Pem());
  for (const auto& c : cases) {
    std::filesystem::remove(folder / ".env");
    if (!c.env.empty()) folder.write(".env", c.env);
    environment.variables.clear();
    sink.writes.clear();
    const auto prepared = prepareAttempt(services);
    ASSERT_FALSE(prepared.has_value()) << c.name;
    EXPECT_EQ(prepared.error().line, c.line) << c.name;
    EXPECT_EQ(log(), c.logged) << c.name;
    EXPECT_TRUE(transport.requests.empty()) << c.name << ": nothing is sent while preparing";
  }
}

// A failure after the settings loaded hands them on, so that the heartbeat knows where to go
// even while the key is wrong; a failure of the settings themselves has none.
TEST_F(PrepareAttemptTest, FailuresAfterLoadingKeepTheSettings) {
  folder.write(".env", std::string(kSettings) + "OCI_PRIVATE_KEY_FILENAME=missing.pem\n");
  auto prepared = prepareAttempt(services);
  ASSERT_FALSE(prepared.has_value());
  ASSERT_TRUE(prepared.error().settings.has_value());
  EXPECT_EQ(prepared.error().settings->PrivateKeyFilename, "missing.pem");

  folder.write(".env", "OCI_OCPUS=four\n");
  environment.variables.clear();
  prepared = prepareAttempt(services);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_FALSE(prepared.error().settings.has_value());
}

// Prepared, the operations reach each service through its own client in the settings' region,
// signed with the settings' key.
TEST_F(PrepareAttemptTest, PreparedOperationsCallBothServices) {
  folder.write(".env", kSettings);
  folder.write("key.pem", testing::rsaPkcs1Pem());
  auto prepared = prepareAttempt(services);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().line;
  EXPECT_EQ(prepared->settings.TenancyID, "ocid1.tenancy.oc1..t");
  EXPECT_EQ(log(), "");

  transport.answer(200, R"([{"name":"AD-1"}])");
  transport.answer(200, "[]");
  const auto domains = prepared->cloud->ListAvailabilityDomains("ocid1.tenancy.oc1..t");
  ASSERT_TRUE(domains.has_value()) << domains.error().message();
  EXPECT_EQ(*domains, std::vector<std::string>{"AD-1"});
  ASSERT_TRUE(prepared->cloud->ListInstances("ocid1.tenancy.oc1..t").has_value());

  ASSERT_EQ(transport.requests.size(), 2u);
  EXPECT_TRUE(transport.requests[0].url.starts_with(
      "https://identity.eu-frankfurt-1.oci.oraclecloud.com/20160918/availabilityDomains?"))
      << transport.requests[0].url;
  EXPECT_TRUE(transport.requests[1].url.starts_with(
      "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?"))
      << transport.requests[1].url;
  EXPECT_TRUE(findHeader(transport.requests[1].headers, "Authorization")
                  ->find("keyId=\"ocid1.tenancy.oc1..t/ocid1.user.oc1..u/aa:bb\"") !=
              std::string_view::npos);
}

// A listing the service refused keeps its status line and error for the attempt's end; one
// that got no answer keeps neither.
TEST_F(PrepareAttemptTest, AFailedListingKeepsWhatTheServiceAnswered) {
  folder.write(".env", kSettings);
  folder.write("key.pem", testing::rsaPkcs1Pem());
  auto prepared = prepareAttempt(services);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().line;

  transport.answer(404, R"({"code":"NotAuthorizedOrNotFound","message":"no such tenancy"})");
  const auto domains = prepared->cloud->ListAvailabilityDomains("ocid1.tenancy.oc1..t");
  ASSERT_FALSE(domains.has_value());
  EXPECT_EQ(domains.error().httpStatus, "404 Not Found");
  ASSERT_TRUE(domains.error().apiError.has_value());
  EXPECT_EQ(domains.error().apiError->code, "NotAuthorizedOrNotFound");

  transport.answer(429, R"({"code":"TooManyRequests","message":"slow down"})");
  const auto refused = prepared->cloud->ListInstances("ocid1.tenancy.oc1..t");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().httpStatus, "429 Too Many Requests");
  ASSERT_TRUE(refused.error().apiError.has_value());
  EXPECT_EQ(refused.error().apiError->code, "TooManyRequests");

  transport.refuse("connection refused");
  const auto unanswered = prepared->cloud->ListInstances("ocid1.tenancy.oc1..t");
  ASSERT_FALSE(unanswered.has_value());
  EXPECT_EQ(unanswered.error().httpStatus, std::nullopt);
  EXPECT_FALSE(unanswered.error().apiError.has_value());
}

}  // namespace
}  // namespace oci
