/*
 * Checks certificate reading and fingerprints without any network. Certificates are generated in
 * the test with chosen subject entries, read back through readCertificate and compared with the
 * expected tenancy and DER bytes. Inputs that hold no certificate must give the error that names
 * them.
 */
#include "credentials/instance_certificate.h"

#include <gtest/gtest.h>

#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using testing::certificatePem;
using testing::pemBytes;
using testing::SubjectEntries;

PrivateKey testKey() {
  return *parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt);
}

TEST(InstanceCertificateTest, FindsTheTenancyInTheSubject) {
  const PrivateKey key = testKey();
  struct Case {
    SubjectEntries subject;
    std::string tenancy;
  };
  // The cases cover a unit entry that follows an unrelated one, the organization alone, a unit
  // that wins although the organization comes first, and a prefix in the common name, which is not
  // searched and so leaves the tenancy empty.
  const Case cases[] = {
      {{{"CN", "ocid1.instance.oc1..i"},
        {"OU", "opc-instance:ocid1.instance.oc1..i"},
        {"OU", "opc-tenant:ocid1.tenancy.oc1..t"}},
       "ocid1.tenancy.oc1..t"},
      {{{"CN", "x"}, {"O", "opc-tenant:ocid1.tenancy.oc1..old"}}, "ocid1.tenancy.oc1..old"},
      {{{"O", "opc-tenant:ocid1.tenancy.oc1..o"}, {"OU", "opc-tenant:ocid1.tenancy.oc1..ou"}},
       "ocid1.tenancy.oc1..ou"},
      {{{"CN", "opc-tenant:not-here"}, {"OU", "opc-compartment:c"}}, ""},
  };
  for (const auto& c : cases) {
    const std::string pem = certificatePem(key, c.subject, key);
    // The extra line in front shows that text before the certificate is skipped and leaves no
    // trace in the DER bytes.
    const auto read = readCertificate("junk before\n" + pem, "the leaf certificate");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->tenancy, c.tenancy);
    EXPECT_EQ(read->der, pemBytes(pem));
  }
}

TEST(InstanceCertificateTest, RefusesWhatIsNoCertificate) {
  // The inputs fail at different depths: no text, no PEM block, a valid block of the wrong kind,
  // and a certificate block whose content is not a certificate.
  for (const std::string& text : {std::string(), std::string("garbage"), testing::rsaPkcs1Pem(),
                                  std::string("-----BEGIN CERTIFICATE-----\nAAAA\n"
                                              "-----END CERTIFICATE-----\n")}) {
    const auto read = readCertificate(text, "the intermediate certificate");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(),
              "the intermediate certificate is not a PEM X.509 certificate");
  }
}

TEST(InstanceCertificateTest, FingerprintIsColonSeparatedSha256) {
  // "abc" is a standard SHA-256 example, so the expected digest does not depend on this code.
  EXPECT_EQ(sha256Fingerprint("abc"),
            "ba:78:16:bf:8f:01:cf:ea:41:41:40:de:5d:ae:22:23:b0:03:61:a3:96:17:7a:9c:b4:10:ff:61:"
            "f2:00:15:ad");
}

}  // namespace
}  // namespace oci
