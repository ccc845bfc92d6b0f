/*
 * Checks signatures from both sides: the signing string is compared with a literal text, and the
 * signature in the Authorization header is verified with the test key over that same text. Since
 * RSA verification fails for any other text, this ties what signRequest() signed to what
 * signingString() returns. Tables then cover the names signed, the form of the request target, the
 * body headers and the errors. Fake credentials provide the key id and key, and let a test swap in
 * a failing or unsuitable one.
 */
#include "oci/request_signer.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <string>

#include "support/fake_credentials.h"
#include "support/generated_keys.h"
#include "support/signature_check.h"

namespace oci {
namespace {

using testing::FakeCredentials;

constexpr std::string_view kDate = "Tue, 14 May 2024 09:05:00 GMT";
// Tenancy, user and fingerprint joined by slashes; it has to equal the key id that the fake
// credentials give by default.
constexpr std::string_view kKeyId =
    "ocid1.tenancy.oc1..aaaaaaaatenancy/ocid1.user.oc1..aaaaaaaauser/"
    "20:3b:97:13:55:1c:5b:0d:d3:37:d8:50:4e:c5:3a:34";
// 79 bytes long, the figure expected as Content-Length below. Changing a character means making
// the digest anew, and changing the size means updating that figure too.
constexpr std::string_view kLaunchBody =
    R"({"availabilityDomain":"Uocm:EU-FRANKFURT-1-AD-1","shape":"VM.Standard.A1.Flex"})";
// SHA-256 digests in Base64, made with `openssl dgst -sha256 -binary | base64`.
constexpr std::string_view kLaunchBodySha256 = "MoNodzu5s4UVaQnKnpOodS4JdWLw7hGNF7MQwmJ0T80=";
// The digest of zero bytes, expected both for a missing body and for an empty one.
constexpr std::string_view kNoBytesSha256 = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

// Accept and opc-request-id are there as headers that must stay out of the signature. Content-Type
// is present for GET as well, where it is not signed either.
HttpRequest request(std::string method, std::string url, std::optional<std::string> body = {}) {
  return HttpRequest{std::move(method),
                     std::move(url),
                     {{"Date", std::string(kDate)},
                      {"Accept", "*/*"},
                      {"Content-Type", "application/json"},
                      {"opc-request-id", "0123456789abcdef0123456789abcdef"}},
                     std::move(body)};
}

// The marker for a missing header lets absence be compared like any other value in the tables.
std::string header(const HttpRequest& r, std::string_view name) {
  return std::string(findHeader(r.headers, name).value_or("<absent>"));
}

// Counts the exact spelling, which suffices because signRequest() itself adds the headers counted
// here.
size_t countHeaders(const HttpRequest& r, std::string_view name) {
  return static_cast<size_t>(
      std::ranges::count_if(r.headers, [name](const HttpHeader& h) { return h.name == name; }));
}

// Checks the Authorization header item by item up to the signature, which must verify over
// `signingText` against the public key.
void expectAuthorization(const HttpRequest& signed_, std::string_view headers,
                         std::string_view signingText) {
  const std::string authorization = header(signed_, "Authorization");
  const std::string expectedStart = "Signature version=\"1\",headers=\"" + std::string(headers) +
                                    "\",keyId=\"" + std::string(kKeyId) +
                                    "\",algorithm=\"rsa-sha256\",signature=\"";
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_TRUE(authorization.starts_with(expectedStart)) << authorization;
  ASSERT_TRUE(authorization.ends_with("\"")) << authorization;
  const std::string signature = testing::signatureItem(authorization);
  // A 2048-bit signature has 256 bytes: 85 full groups of three and one byte left over make 86
  // groups of four characters, 344 in all.
  EXPECT_EQ(signature.size(), 344u) << "Base64 of a 2048-bit signature, padded";
  EXPECT_TRUE(testing::verifiesWithTestKey(signingText, signature)) << signature;
}

TEST(SignRequest, GetSignsDateTargetAndHost) {
  HttpRequest get = request("GET",
                            "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances"
                            "?compartmentId=ocid1.compartment.oc1..aaaa&limit=10");
  ASSERT_TRUE(signRequest(get, FakeCredentials()).has_value());

  constexpr std::string_view kSigningString =
      "date: Tue, 14 May 2024 09:05:00 GMT\n"
      "(request-target): get "
      "/20160918/instances?compartmentId=ocid1.compartment.oc1..aaaa&limit=10\n"
      "host: iaas.eu-frankfurt-1.oraclecloud.com";
  // Called on the request after signing, so it sees the same headers the signature was made from.
  EXPECT_EQ(signingString(get, signedHeaderNames("GET", false)).value(), kSigningString);
  expectAuthorization(get, "date (request-target) host", kSigningString);
  // The type is left in place although the signature does not cover it, and a GET gains no body
  // headers.
  EXPECT_EQ(header(get, "Content-Type"), "application/json");
  EXPECT_EQ(header(get, "Content-Length"), "<absent>");
  EXPECT_EQ(header(get, "X-Content-SHA256"), "<absent>");
}

TEST(SignRequest, PostAlsoSignsTheBodysLengthTypeAndDigest) {
  // The URL has a port, which must appear in the signed host line.
  HttpRequest post =
      request("POST", "https://127.0.0.1:8443/20160918/instances", std::string(kLaunchBody));
  const FakeCredentials credentials;
  ASSERT_TRUE(signRequest(post, credentials).has_value());

  const std::string signingText =
      "date: Tue, 14 May 2024 09:05:00 GMT\n"
      "(request-target): post /20160918/instances\n"
      "host: 127.0.0.1:8443\n"
      "content-length: 79\n"
      "content-type: application/json\n"
      "x-content-sha256: " +
      std::string(kLaunchBodySha256);
  // Three more names than for GET. Their values come from the headers signRequest() has just set,
  // and from the caller's Content-Type.
  const auto names = signedHeaderNames("POST", false);
  EXPECT_EQ(signingString(post, names).value(), signingText);
  expectAuthorization(
      post, "date (request-target) host content-length content-type x-content-sha256", signingText);
  EXPECT_EQ(header(post, "Content-Length"), "79");
  EXPECT_EQ(header(post, "X-Content-SHA256"), kLaunchBodySha256);

  // Signing the same request again replaces what the first signature set.
  ASSERT_TRUE(signRequest(post, credentials).has_value());
  // A second copy of a header would show up as 2 here, which is what appending instead of
  // replacing would cause.
  for (const auto name : {"Content-Length", "X-Content-SHA256", "Authorization"}) {
    EXPECT_EQ(countHeaders(post, name), 1u) << name;
  }
  // Two signatures, two requests for the key: nothing may be kept from the first, or a replaced
  // key file would go unnoticed.
  EXPECT_EQ(credentials.privateKeyCalls, 2) << "the key is asked for at every signature";
}

TEST(SignRequest, DelegationTokenIsSignedRightAfterHost) {
  HttpRequest post = request("POST", "https://iaas.example/20160918/instances", "{}");
  // Appended after the other headers, yet signed right after host: the order comes from
  // signedHeaderNames(), not from the request. Its mere presence switches the token on, as no flag
  // is passed to signRequest().
  post.headers.push_back({"opc-obo-token", "delegation-token"});
  ASSERT_TRUE(signRequest(post, FakeCredentials()).has_value());
  const std::string signingText =
      "date: Tue, 14 May 2024 09:05:00 GMT\n"
      "(request-target): post /20160918/instances\n"
      "host: iaas.example\n"
      "opc-obo-token: delegation-token\n"
      "content-length: 2\n"
      "content-type: application/json\n"
      "x-content-sha256: RBNvo1WzZ4oRRq0W9+hknpT7T8If536DEMBg9hyq/4o=";
  EXPECT_EQ(signingString(post, signedHeaderNames("POST", true)).value(), signingText);
  expectAuthorization(
      post, "date (request-target) host opc-obo-token content-length content-type x-content-sha256",
      signingText);
}

TEST(SignedHeaderNames, DependOnTheMethodAndTheDelegationToken) {
  struct Case {
    std::string_view method;
    bool obo;
    std::vector<std::string_view> names;
  };
  // The lower-case "patch" shows that the method is matched in any letter case, and its row has
  // the longest list, with the token ahead of the body's headers.
  const Case cases[] = {
      {"GET", false, {"date", "(request-target)", "host"}},
      {"DELETE", false, {"date", "(request-target)", "host"}},
      {"HEAD", false, {"date", "(request-target)", "host"}},
      {"GET", true, {"date", "(request-target)", "host", "opc-obo-token"}},
      {"POST",
       false,
       {"date", "(request-target)", "host", "content-length", "content-type", "x-content-sha256"}},
      {"PUT",
       false,
       {"date", "(request-target)", "host", "content-length", "content-type", "x-content-sha256"}},
      {"patch",
       true,
       {"date", "(request-target)", "host", "opc-obo-token", "content-length", "content-type",
        "x-content-sha256"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signedHeaderNames(c.method, c.obo), c.names) << c.method << " obo=" << c.obo;
  }
}

TEST(SigningString, RequestTargetIsLowerCaseMethodPathAndQuery) {
  struct Case {
    std::string_view method, url, target, host;
  };
  // Edge cases of the URL: a port kept in the host, a bare "?" dropped, an empty path turned into
  // "/" with and without a query, and an IPv6 address that keeps its brackets.
  const Case cases[] = {
      {"GET", "https://h.example/20160918/availabilityDomains?compartmentId=c",
       "get /20160918/availabilityDomains?compartmentId=c", "h.example"},
      {"DELETE", "https://h.example:444/a/b", "delete /a/b", "h.example:444"},
      {"GET", "https://h.example/p?", "get /p", "h.example"},
      {"GET", "https://h.example", "get /", "h.example"},
      {"GET", "https://h.example?x=1", "get /?x=1", "h.example"},
      {"GET", "https://[::1]:8443/p", "get /p", "[::1]:8443"},
  };
  // With just these two names the values come from the method and the URL, so no header can
  // influence the result.
  const std::vector<std::string_view> names = {"(request-target)", "host"};
  for (const auto& c : cases) {
    const auto text = signingString(request(std::string(c.method), std::string(c.url)), names);
    ASSERT_TRUE(text.has_value()) << c.url;
    EXPECT_EQ(*text,
              "(request-target): " + std::string(c.target) + "\nhost: " + std::string(c.host))
        << c.url;
  }
}

TEST(SignRequest, BodyHeadersForEveryMethodThatSendsOne) {
  struct Case {
    std::string_view method;
    std::optional<std::string> body;
    std::string_view length, digest;
  };
  // POST without a body and PUT with an empty one must come out alike, with length "0" and the
  // digest of no bytes. GET and DELETE get neither header.
  const Case cases[] = {
      {"POST", std::string(kLaunchBody), "79", kLaunchBodySha256},
      {"PUT", std::string(kLaunchBody), "79", kLaunchBodySha256},
      {"PATCH", std::string(kLaunchBody), "79", kLaunchBodySha256},
      {"POST", std::nullopt, "0", kNoBytesSha256},
      {"PUT", std::string(), "0", kNoBytesSha256},
      {"GET", std::nullopt, "<absent>", "<absent>"},
      {"DELETE", std::nullopt, "<absent>", "<absent>"},
  };
  for (const auto& c : cases) {
    HttpRequest r = request(std::string(c.method), "https://h.example/p", c.body);
    ASSERT_TRUE(signRequest(r, FakeCredentials()).has_value()) << c.method;
    EXPECT_EQ(header(r, "Content-Length"), c.length) << c.method;
    EXPECT_EQ(header(r, "X-Content-SHA256"), c.digest) << c.method;
  }
}

TEST(SignRequest, FailuresNameTheirCauseAndSetNoAuthorization) {
  // Returns good credentials whose key source is replaced by the given function, so a case differs
  // from the working setup in that one point.
  const auto withKey = [](auto make) {
    FakeCredentials credentials;
    credentials.key = make;
    return credentials;
  };
  FakeCredentials noKeyId;
  noKeyId.keyIdError = Error("user OCID can not be empty");
  const FakeCredentials badKeyFile =
      withKey([]() -> Result<PrivateKey> { return fail("PEM data was not found in buffer"); });
  const FakeCredentials ecKey =
      withKey([]() -> Result<PrivateKey> { return testing::generateEcKey(); });
  // A PrivateKey that holds no key must end in the same message as the EC key, rather than reach
  // OpenSSL's signing calls.
  const FakeCredentials noKey = withKey([]() -> Result<PrivateKey> { return PrivateKey(); });
  const FakeCredentials good;

  // Credentials are held by reference, so the cases use the objects declared above and the two URL
  // and header cases share the good ones.
  struct Case {
    std::string_view name;
    const FakeCredentials& credentials;
    std::string url;
    bool withDate;
    std::string_view error;
  };
  const std::string url = "https://h.example/20160918/instances";
  // The first two messages are the provider's own and stay bare. The others carry the signing
  // prefix, and their closing ": " belongs to the format. A missing Date or a wrong scheme fails
  // while the signing string is built, before the provider is asked for anything.
  const Case cases[] = {
      {"key id fails", noKeyId, url, true, "user OCID can not be empty"},
      {"key fails", badKeyFile, url, true, "PEM data was not found in buffer"},
      {"EC key", ecKey, url, true,
       "can not compute signature while signing the request the private key is not an RSA key: "},
      {"no key", noKey, url, true,
       "can not compute signature while signing the request the private key is not an RSA key: "},
      {"no Date", good, url, false,
       "can not compute signature while signing the request header \"date\" is missing: "},
      {"not https", good, "http://h.example/p", true,
       "can not compute signature while signing the request scheme \"http\" is not \"https\": "},
  };
  for (const auto& c : cases) {
    // POST is used so that the body headers are already set when the failure comes; the absence of
    // Authorization is what counts.
    HttpRequest r = request("POST", c.url, "{}");
    if (!c.withDate) std::erase_if(r.headers, [](const HttpHeader& h) { return h.name == "Date"; });
    const Status signedStatus = signRequest(r, c.credentials);
    ASSERT_FALSE(signedStatus.has_value()) << c.name;
    EXPECT_EQ(signedStatus.error().message(), c.error) << c.name;
    EXPECT_EQ(header(r, "Authorization"), "<absent>") << c.name;
  }
}

TEST(SignRequest, OpenSslsOwnFailureIsReportedWithItsReason) {
  // A key without its private half: OpenSSL itself refuses to sign.
  FakeCredentials publicOnly;
  // The public half is still an RSA key, so it passes the type check and the failure comes from
  // EVP_DigestSign itself.
  publicOnly.key = []() -> Result<PrivateKey> { return testing::testPublicKey(); };
  HttpRequest r = request("GET", "https://h.example/p");
  // Starts with an empty queue, so the first error is reported, which names the cause, and the
  // last check sees nothing left by other tests.
  ERR_clear_error();
  const Status signedStatus = signRequest(r, publicOnly);
  ASSERT_FALSE(signedStatus.has_value());
  EXPECT_EQ(signedStatus.error().message(),
            "can not compute signature while signing the request EVP_DigestSign: missing private "
            "key: ");
  // The caller gets the reason in the message and must not find it in OpenSSL's queue as well,
  // where it could be mistaken for a later failure.
  EXPECT_EQ(ERR_peek_error(), 0u) << "OpenSSL errors left queued";
}

}  // namespace
}  // namespace oci
