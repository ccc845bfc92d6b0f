/*
 * Runs the trust anchor code on certificates and keys generated for each test, so no fixture files
 * are needed. Content is checked first as plain strings, both usable and unusable, then through
 * real files for read errors and the size limit. The last test takes one cache through a series of
 * changes to the same file. Results are compared as DER bytes, which makes them independent of how
 * the PEM text is laid out.
 */
#include "http/trust_anchors.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/generated_keys.h"
#include "support/temp_dir.h"

namespace oci {
namespace {

using testing::generateEcKey;

// The DER of every certificate in `pem`, as OpenSSL's own reader finds them.
std::vector<std::string> certificatesIn(const std::string& pem) {
  std::vector<std::string> ders;
  // The BIO reads straight from `pem` without copying it, so the string has to outlive it.
  const testing::Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  while (X509* raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    const testing::Certificate certificate(raw);
    // A null pointer makes i2d_X509 allocate the buffer itself, which then has to be released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_X509(raw, &der);
    ders.emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
  }
  // The loop ends with a failed read, which leaves an error in OpenSSL's queue. Without this call
  // it would remain there for later checks of the queue.
  ERR_clear_error();
  return ders;
}

TEST(TrustAnchors, ReadsDerAndPem) {
  const std::string a = testing::certificatePem(generateEcKey());
  const std::string b = testing::certificatePem(generateEcKey());
  const std::string aDer = testing::pemBytes(a);
  const std::string bDer = testing::pemBytes(b);
  const std::string key = testing::pkcs8Pem(generateEcKey());
  // The block holds the bare certificate without trust settings, which OpenSSL's trusted form
  // allows.
  const std::string trusted = testing::pemOf("TRUSTED CERTIFICATE", aDer);
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> certificates;
  };
  // In the bundle the key comes first, so the reader has to pass over a valid block of another
  // kind before it reaches a certificate.
  const Case cases[] = {
      {"one DER certificate", aDer, {aDer}},
      {"one PEM certificate", a, {aDer}},
      {"a bundle, other blocks and text passed over",
       "bundle\n" + key + a + "between\n" + b + "end\n",
       {aDer, bDer}},
      {"the old label", testing::pemOf("X509 CERTIFICATE", bDer), {bDer}},
      {"OpenSSL's trusted form", trusted, {aDer}},
  };
  for (const Case& c : cases) {
    const auto pem = trustAnchorsPem("ca.pem", c.content);
    ASSERT_TRUE(pem) << c.name << ": " << pem.error().message();
    EXPECT_EQ(certificatesIn(*pem), c.certificates) << c.name;
  }
}

TEST(TrustAnchors, UnusableContentIsAnError) {
  const std::string a = testing::certificatePem(generateEcKey());
  const std::string key = testing::pkcs8Pem(generateEcKey());
  const std::string der = testing::pemBytes(a);
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  // With "x" appended the DER attempt is refused for its trailing byte, and the PEM pass then
  // finds no block at all. The rows for block 2 that start with `a` show that a good first
  // certificate does not rescue the file. In the last row "Man" is valid Base64 content but no
  // certificate, and the key before it counts as block 1.
  const Case cases[] = {
      {"empty", "", "OCI_DEFAULT_CERTS_PATH: ca.pem holds no certificate in DER or PEM form"},
      {"text", "not a certificate\n",
       "OCI_DEFAULT_CERTS_PATH: ca.pem holds no certificate in DER or PEM form"},
      {"only a key", key, "OCI_DEFAULT_CERTS_PATH: ca.pem holds no certificate in DER or PEM form"},
      {"DER with trailing bytes", der + "x",
       "OCI_DEFAULT_CERTS_PATH: ca.pem holds no certificate in DER or PEM form"},
      {"bad Base64 in the second block",
       a + "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n",
       "OCI_DEFAULT_CERTS_PATH: ca.pem: PEM block 2 is malformed"},
      {"a block without its end", a + "-----BEGIN CERTIFICATE-----\nTWFu\n",
       "OCI_DEFAULT_CERTS_PATH: ca.pem: PEM block 2 is malformed"},
      {"a certificate block that holds no certificate", key + testing::pemOf("CERTIFICATE", "Man"),
       "OCI_DEFAULT_CERTS_PATH: ca.pem: PEM certificate in block 2 cannot be parsed"},
  };
  for (const Case& c : cases) {
    const auto pem = trustAnchorsPem("ca.pem", c.content);
    ASSERT_FALSE(pem) << c.name;
    EXPECT_EQ(pem.error().message(), c.error) << c.name;
  }
  // Failed parses queue errors inside OpenSSL, and leftovers could be taken for the failure of
  // some later, unrelated call.
  EXPECT_EQ(ERR_peek_error(), 0u) << "OpenSSL's error queue is left as it was";
}

TEST(TrustAnchors, UnreadableFileNamesTheFileAndTheReason) {
  const testing::TempDir folder;
  const std::string missing = folder / "missing.pem";
  const auto gone = readTrustAnchors(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(),
            "OCI_DEFAULT_CERTS_PATH: open " + missing + ": no such file or directory");
  // A directory can be opened but not read, so its message says "read" where the missing file's
  // says "open".
  const auto directory = readTrustAnchors(folder.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message(),
            "OCI_DEFAULT_CERTS_PATH: read " + folder.path() + ": is a directory");
}

// A bundle is read up to 16 MiB, well above any real one, and no further.
TEST(TrustAnchors, FileIsRefusedAtItsLimit) {
  const testing::TempDir folder;
  const std::string sparse = folder.write("sparse.pem", "");
  // Growing the empty file by truncate gives it 16777217 bytes, one more than the limit, without
  // writing them. /dev/zero has no end and no useful size to ask for, so there the limit has to
  // hold while reading.
  ASSERT_EQ(truncate(sparse.c_str(), (off_t{16} << 20) + 1), 0);
  for (const std::string& path : {std::string("/dev/zero"), sparse}) {
    const auto read = readTrustAnchors(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().message(),
              "OCI_DEFAULT_CERTS_PATH: read " + path + ": file is larger than 16 MiB");
  }
}

// The transport asks at every call. The cache must answer for the file as it is at that call:
// rewritten in place (with as many bytes, within one tick of the file clock), replaced by another
// file, made unusable or removed; what was good before must never stand in for it.
TEST(TrustAnchorCache, AnswersForTheFileAsItIsAtEachCall) {
  const testing::TempDir folder;
  const std::string a = testing::certificatePem(generateEcKey());
  // The DER form of an EC signature varies in length, so certificates are generated until one
  // matches the size of `a`. The rewrite below then cannot be noticed by file size.
  std::string b = testing::certificatePem(generateEcKey());
  while (b.size() != a.size()) b = testing::certificatePem(generateEcKey());
  const std::string path = folder.write("ca.pem", a);
  const std::string noneText =
      "OCI_DEFAULT_CERTS_PATH: " + path + " holds no certificate in DER or PEM form";
  const std::string missingText =
      "OCI_DEFAULT_CERTS_PATH: open " + path + ": no such file or directory";
  TrustAnchorCache cache;
  struct Step {
    std::string what;
    std::function<void()> change;
    std::vector<std::string> certificates;  // empty: the error below
    std::string error;
  };
  // The steps depend on their order, as each one changes the file the previous one left.
  // "replaced" renames a new file over the path instead of writing into the old one. "back"
  // restores the bytes of the last good call after two kinds of failure, and must succeed again
  // although the calls in between returned errors.
  const std::vector<Step> steps = {
      {"first read", [] {}, {testing::pemBytes(a)}, ""},
      {"read again", [] {}, {testing::pemBytes(a)}, ""},
      {"rewritten, same size", [&] { folder.write("ca.pem", b); }, {testing::pemBytes(b)}, ""},
      {"grown",
       [&] { folder.write("ca.pem", b + a); },
       {testing::pemBytes(b), testing::pemBytes(a)},
       ""},
      {"replaced",
       [&] { std::filesystem::rename(folder.write("new.pem", a), path); },
       {testing::pemBytes(a)},
       ""},
      {"unusable", [&] { folder.write("ca.pem", "not a certificate"); }, {}, noneText},
      {"still unusable", [] {}, {}, noneText},
      {"removed", [&] { folder.remove("ca.pem"); }, {}, missingText},
      {"back", [&] { folder.write("ca.pem", a); }, {testing::pemBytes(a)}, ""},
  };
  for (const Step& step : steps) {
    step.change();
    // The view in `read` points into the cache, so it is used up within this step, before the next
    // call can replace the text.
    const auto read = cache.read(path);
    // An empty certificate list marks a step that must fail, and its `error` is then the exact
    // message expected.
    if (step.certificates.empty()) {
      ASSERT_FALSE(read) << step.what;
      EXPECT_EQ(read.error().message(), step.error) << step.what;
    } else {
      ASSERT_TRUE(read) << step.what << ": " << read.error().message();
      EXPECT_EQ(certificatesIn(std::string(*read)), step.certificates) << step.what;
    }
  }
}

}  // namespace
}  // namespace oci
