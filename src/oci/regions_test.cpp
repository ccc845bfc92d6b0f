/*
 * Checks the host names a RegionDirectory builds and how often it consults its sources. The
 * fixture supplies a fake environment and a reader function that counts its calls, so a test can
 * change a source between two lookups and see whether it is read again. The last test leaves the
 * fixture aside and reads real files in a temporary home folder.
 */
#include "oci/regions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_environment.h"
#include "support/temp_dir.h"

namespace oci {
namespace {

// Only the first entry counts; its mixed case shows that learnt values are lower-cased. The others
// fail in turn on an empty domain, a numeric key and not being an object.
constexpr std::string_view kMetadataFile = R"([
  {"realmKey": "OC99", "realmDomainComponent": "Example.Test", "regionKey": "XYZ",
   "regionIdentifier": "Moon-Base-1"},
  {"realmKey": "oc98", "realmDomainComponent": "", "regionKey": "abc",
   "regionIdentifier": "no-domain-1"},
  {"realmKey": "oc97", "realmDomainComponent": "x.test", "regionKey": 7,
   "regionIdentifier": "number-key-1"},
  "not an object"
])";

class RegionsTest : public ::testing::Test {
 protected:
  RegionDirectory directory(std::string_view file = "") {
    fileText = std::string(file);
    // The function captures the fixture and looks at fileText when called, not when the directory
    // is made. An empty text plays the file that cannot be opened.
    return RegionDirectory(environment, [this]() -> Result<std::string> {
      ++fileReads;
      if (fileText.empty()) return fail("open regions-config.json: no such file or directory");
      return fileText;
    });
  }

  testing::FakeEnvironment environment;
  std::string fileText;
  int fileReads = 0;
};

TEST_F(RegionsTest, BuiltInRegionsInAnyCase) {
  auto regions = directory();
  struct Case {
    std::string_view region, identity, compute;
  };
  const Case cases[] = {
      {"eu-frankfurt-1", "identity.eu-frankfurt-1.oci.oraclecloud.com",
       "iaas.eu-frankfurt-1.oraclecloud.com"},
      {"FRA", "identity.eu-frankfurt-1.oci.oraclecloud.com", "iaas.eu-frankfurt-1.oraclecloud.com"},
      {"Us-Langley-1", "identity.us-langley-1.oci.oraclegovcloud.com",
       "iaas.us-langley-1.oraclegovcloud.com"},
      {"uk-gov-london-1", "identity.uk-gov-london-1.oci.oraclegovcloud.uk",
       "iaas.uk-gov-london-1.oraclegovcloud.uk"},
      {"eu-madrid-2", "identity.eu-madrid-2.oci.oraclecloud.eu", "iaas.eu-madrid-2.oraclecloud.eu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regions.host(Service::kIdentity, c.region), c.identity) << c.region;
    EXPECT_EQ(regions.host(Service::kCompute, c.region), c.compute) << c.region;
  }
  EXPECT_EQ(regions.host(Service::kLimits, "Us-Langley-1"),
            "limits.us-langley-1.oraclegovcloud.com");
  // Short keys and mixed case are resolved from the table too, so none of the lookups above may
  // reach the reader.
  EXPECT_EQ(fileReads, 0) << "known regions need no metadata";
}

TEST_F(RegionsTest, UnknownRegionsAreUsedAsGivenInTheDefaultRealm) {
  auto regions = directory();
  // The unknown name keeps its capitals. This call also uses up the one read of the file and of
  // the metadata variable.
  EXPECT_EQ(regions.host(Service::kCompute, "Mars-North-1"), "iaas.Mars-North-1.oraclecloud.com");
  // Set after the first lookup on purpose: the default realm is not remembered, so the same
  // directory must follow the change.
  environment.set("OCI_DEFAULT_REALM", "realm.test");
  EXPECT_EQ(regions.host(Service::kIdentity, "mars-north-1"),
            "identity.mars-north-1.oci.realm.test");
  EXPECT_EQ(regions.host(Service::kCompute, "eu-frankfurt-1"),
            "iaas.eu-frankfurt-1.oraclecloud.com");  // a known realm wins
}

TEST_F(RegionsTest, DottedRegionIsAFullRegionDomain) {
  auto regions = directory();
  EXPECT_EQ(regions.host(Service::kCompute, "us-ashburn-1.oraclecloud.com"),
            "iaas.us-ashburn-1.oraclecloud.com");
  // The identity host has no "oci" label here, unlike the one built from a plain identifier.
  EXPECT_EQ(regions.host(Service::kIdentity, "r.example.test"), "identity.r.example.test");
  EXPECT_EQ(regions.host(Service::kAuth, "r.example.test"), "auth.r.example.test");
  EXPECT_EQ(regions.host(Service::kLimits, "r.example.test"), "limits.r.example.test");
}

TEST_F(RegionsTest, AuthServiceOfAnInstanceRegion) {
  auto regions = directory();
  EXPECT_EQ(regions.host(Service::kAuth, "iad"), "auth.us-ashburn-1.oraclecloud.com");
  EXPECT_EQ(regions.host(Service::kAuth, "us-langley-1"), "auth.us-langley-1.oraclegovcloud.com");
}

TEST_F(RegionsTest, MetadataFileTeachesCountingObjectsOnce) {
  auto regions = directory(kMetadataFile);
  // The upper-case key is folded to "xyz", which leads to "moon-base-1", then to realm "oc99" and
  // its domain "example.test".
  EXPECT_EQ(regions.host(Service::kIdentity, "XYZ"), "identity.moon-base-1.oci.example.test");
  EXPECT_EQ(regions.host(Service::kCompute, "xyz"), "iaas.moon-base-1.example.test");
  EXPECT_EQ(regions.host(Service::kCompute, "moon-base-1"), "iaas.moon-base-1.example.test");
  // Objects with an empty or non-text member teach nothing.
  EXPECT_EQ(regions.host(Service::kCompute, "abc"), "iaas.abc.oraclecloud.com");
  // The entry is dropped as a whole: its valid identifier and realm domain are not kept either, so
  // the default domain appears.
  EXPECT_EQ(regions.host(Service::kCompute, "number-key-1"), "iaas.number-key-1.oraclecloud.com");
  // The two unknown regions would have caused more reads if the directory did not remember the
  // first.
  EXPECT_EQ(fileReads, 1);
}

TEST_F(RegionsTest, VariableIsReadOnceAndOnlyWhenTheFileDidNotMatch) {
  environment.set("OCI_REGION_METADATA",
                  R"({"realmKey":"oc96","realmDomainComponent":"var.test","regionKey":"vvv",
                      "regionIdentifier":"var-region-1"})");
  auto regions = directory(kMetadataFile);
  // Matched by the file, so the variable is still unread after this line; the next lookup is the
  // one that reads it.
  EXPECT_EQ(regions.host(Service::kCompute, "xyz"), "iaas.moon-base-1.example.test");
  EXPECT_EQ(regions.host(Service::kCompute, "vvv"), "iaas.var-region-1.var.test");
  environment.set("OCI_REGION_METADATA",
                  R"({"realmKey":"oc95","realmDomainComponent":"late.test","regionKey":"lll",
                      "regionIdentifier":"late-1"})");
  // The new object would give "iaas.late-1.late.test". Getting the value back as given proves that
  // the first content was the last one looked at.
  EXPECT_EQ(regions.host(Service::kCompute, "lll"), "iaas.lll.oraclecloud.com");  // not read again
  EXPECT_EQ(fileReads, 1);
}

TEST_F(RegionsTest, MalformedSourcesTeachNothing) {
  // In turn: text that does not parse, an object where an array is expected, an array without
  // objects, and an empty array.
  for (std::string_view file : {"not json", R"({"regionKey":"xyz"})", "[1, 2]", "[]"}) {
    environment.set("OCI_REGION_METADATA", "[not json");
    // A new directory per text, because a directory reads its file just once.
    auto regions = directory(file);
    EXPECT_EQ(regions.host(Service::kCompute, "xyz"), "iaas.xyz.oraclecloud.com") << file;
  }
}

// The file in the home folder is read whole, and a wrong one (here a link to an endless device)
// is refused at its limit rather than read on.
TEST(RegionsConfigFile, IsReadUpToItsLimit) {
  testing::TempDir home;
  const std::string path = home.write(".oci/regions-config.json", kMetadataFile);
  EXPECT_EQ(readRegionsConfigFile(home.path()).value(), kMetadataFile);

  // The link needs the same path, and creating it fails while the file exists.
  home.remove(".oci/regions-config.json");
  // /dev/zero has no end and reports no useful size, so the limit has to be applied to the bytes
  // actually read.
  std::filesystem::create_symlink("/dev/zero", path);
  const auto endless = readRegionsConfigFile(home.path());
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error().message(), "read " + path + ": file is larger than 1 MiB");
}

}  // namespace
}  // namespace oci
