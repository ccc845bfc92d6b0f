// The check's own small pieces: its line layout, its command line, the nearest-name suggestion,
// the region an OCID names, numbers as the lines show them, and the clock comparison.
#include <gtest/gtest.h>

#include <limits>

#include "check/cloud_checks.h"
#include "check/command_line.h"
#include "check/key_mistakes.h"
#include "check/nearest.h"
#include "check/network_checks.h"
#include "check/rate_checks.h"
#include "check/report.h"
#include "keys/private_key.h"
#include "oci/api_error.h"
#include "support/generated_keys.h"
#include "support/scripted_transport.h"
#include "support/test_keys.h"

namespace oci {
namespace {

TEST(CheckReport, OneLinePerCheckWithAdviceOnlyWhenSomethingIsWrong) {
  struct Case {
    Verdict verdict;
    std::string_view found, advice, line;
  };
  const Case cases[] = {
      {Verdict::kOk, "loaded", "ignored", "ok   settings: loaded"},
      {Verdict::kWarn, "mode 0644", "chmod 600 key.pem",
       "warn settings: mode 0644 -> chmod 600 key.pem"},
      {Verdict::kFail, "refused", "fix it", "FAIL settings: refused -> fix it"},
      // A server's text can neither break the line nor move the cursor.
      {Verdict::kFail, "first\nsecond\x1b[2J", "a\tb",
       "FAIL settings: first second\\x1b[2J -> a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportLine(c.verdict, "settings", c.found, c.advice), c.line);
  }
}

TEST(CheckReport, AServiceErrorIsShownByStatusCodeAndMessageCutBetweenCharacters) {
  ApiError error{.targetService = "Compute",
                 .statusCode = 429,
                 .code = "TooManyRequests",
                 .opcRequestId = "ABC/DEF",
                 .message = "Too many\nrequests",
                 .operationName = "ListInstances",
                 .timestamp = {},
                 .clientVersion = "oci-launcher/0.1.0",
                 .requestEndpoint = "GET https://iaas.x/20160918/instances",
                 .troubleshootingLink = "https://docs.oracle.com/x",
                 .operationReferenceLink = "https://docs.oracle.com/y"};
  // As the operations keep it: the service's text wrapped behind their prefix, its fields beside.
  const auto failed = [](std::string prefix, const ApiError& api) {
    return wrap(std::move(prefix), CallError(Error(api.text()), "429 Too Many Requests", api));
  };
  EXPECT_EQ(shortCallError(failed("failed to list instances: ", error)),
            "failed to list instances: Compute answered 429 TooManyRequests: Too many\nrequests");
  EXPECT_EQ(shortServiceError(error), "Compute answered 429 TooManyRequests: Too many\nrequests");
  error.message = std::string(300, 'x');
  const std::string shown = shortCallError(failed("", error));
  EXPECT_EQ(shown.size(), kMaxShownErrorBytes + 3) << shown;
  EXPECT_TRUE(shown.ends_with("x\u2026"));
  EXPECT_EQ(shortServiceError(error), shown);
  // A character is never cut in two.
  const std::string umlauts = shortText(std::string(kMaxShownErrorBytes - 1, 'a') + "\u00e4b");
  EXPECT_EQ(umlauts, std::string(kMaxShownErrorBytes - 1, 'a') + "\u2026");
  EXPECT_EQ(shortCallError(Error("no answer: timed out")), "no answer: timed out");
}

TEST(CheckCommandLine, HelpNotifyAndEverythingElseRefused) {
  EXPECT_FALSE(parseCheckCommandLine({"oci-launcher-check"}).exit);
  EXPECT_TRUE(parseCheckCommandLine({"oci-launcher-check", "--notify"}).notify);
  for (std::string_view help : {"-h", "--help"}) {
    const auto parsed = parseCheckCommandLine({"oci-launcher-check", "--notify", help});
    EXPECT_TRUE(parsed.exit && parsed.exitStatus == 0 && !parsed.toStandardError);
    EXPECT_TRUE(parsed.text.starts_with("Usage: oci-launcher-check [--notify] [-t MINUTES]\n"));
  }
  for (std::string_view wrong : {"-time", "--notify=yes", "check", "-"}) {
    const auto parsed = parseCheckCommandLine({"oci-launcher-check", wrong});
    EXPECT_TRUE(parsed.exit && parsed.toStandardError) << wrong;
    EXPECT_EQ(parsed.exitStatus, kCheckUsageStatus);
    EXPECT_TRUE(parsed.text.starts_with("oci-launcher-check: unknown argument \"" +
                                        std::string(wrong) + "\"\nUsage:"));
  }
}

// The launcher's forms and messages for -t, behind the check's own name.
TEST(CheckCommandLine, MinutesAsTheLauncherTakesThem) {
  struct Case {
    std::vector<std::string_view> args;
    int64_t minutes;
    std::string_view error;  // "" when accepted
  };
  const Case cases[] = {
      {{"-t", "5"}, 5, ""},
      {{"--t=0x_a", "--notify"}, 10, ""},
      {{"-t=3", "--t", "010"}, 8, ""},
      {{"-t", "0"}, 0, ""},
      {{"-t"}, 0, "flag needs an argument: -t"},
      {{"-t", "five"}, 0, "invalid value \"five\" for flag -t: parse error"},
      {{"-t=-1"}, 0, "invalid value \"-1\" for flag -t: value out of range"},
      {{"-t", "153722868"}, 0, "invalid value \"153722868\" for flag -t: value out of range"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args{"oci-launcher-check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto parsed = parseCheckCommandLine(args);
    const std::string shown = std::string(c.args.front());
    if (c.error.empty()) {
      EXPECT_FALSE(parsed.exit) << shown << ": " << parsed.text;
      EXPECT_EQ(parsed.minutes, c.minutes) << shown;
      continue;
    }
    EXPECT_TRUE(parsed.exit && parsed.toStandardError) << shown;
    EXPECT_EQ(parsed.exitStatus, kCheckUsageStatus) << shown;
    EXPECT_TRUE(parsed.text.starts_with("oci-launcher-check: " + std::string(c.error) +
                                        "\nUsage: oci-launcher-check"))
        << parsed.text;
  }
}

TEST(CheckRequestRate, RequestsADayForTheWalk) {
  struct Case {
    int64_t minutes;
    size_t tried;
    bool listsDomains;
    std::string_view line;
  };
  const Case cases[] = {
      {5, 3, true,
       "-t 5: 288 attempts a day, at least 576 to 1440 requests (each: the domain listing, at "
       "least one census request per page, one launch per domain tried at most (domains tried: "
       "3))"},
      {1, 1, false,
       "-t 1: 1440 attempts a day, at least 1440 to 2880 requests (each: at least one census "
       "request per page, one launch per domain tried at most (domains tried: 1))"},
      {7, 0, true,
       "-t 7: 205 attempts a day, at least 410 requests (each: the domain listing, at least one "
       "census request per page, one launch per domain tried at most)"},
      {2880, 2, false,
       "-t 2880: at most one attempt a day, at least 1 to 3 requests (each: at least one census "
       "request per page, one launch per domain tried at most (domains tried: 2))"},
  };
  for (const Case& c : cases) EXPECT_EQ(requestRate(c.minutes, c.tried, c.listsDomains), c.line);
}

TEST(CheckNearest, EditDistanceIgnoresCaseAndPicksTheClosestName) {
  EXPECT_EQ(editDistance("", "abc"), 3u);
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(editDistance("AD-1", "ad-1"), 0u);
  EXPECT_EQ(editDistance("FRANKFRUT", "FRANKFURT"), 2u);
  const std::vector<std::string> domains{"Uocm:EU-FRANKFURT-1-AD-1", "Uocm:EU-FRANKFURT-1-AD-2"};
  EXPECT_EQ(nearestName("EU-FRANKFURT-1-AD-2", domains), "Uocm:EU-FRANKFURT-1-AD-2");
  EXPECT_EQ(nearestName("uocm:eu-frankfrut-1-ad-1", domains), "Uocm:EU-FRANKFURT-1-AD-1");
  EXPECT_EQ(nearestName("x", {}), std::nullopt);
}

TEST(CheckNearest, DidYouMeanSaysWhenOnlyTheLetterCaseDiffers) {
  const std::vector<std::string> shapes{"VM.Standard.A1.Flex", "VM.Standard.E2.1.Micro"};
  EXPECT_EQ(didYouMean("VM.Standard.A1.flex", shapes),
            "did you mean VM.Standard.A1.Flex? (letter case matters)");
  EXPECT_EQ(didYouMean("VM.Standard.A1.Flx", shapes), "did you mean VM.Standard.A1.Flex?");
  EXPECT_EQ(didYouMean("x", {}), std::nullopt);
}

TEST(CheckKeyMistakes, EachWrongKeyFileIsNamedByWhatItHolds) {
  const PrivateKey rsa = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
  struct Case {
    std::string name;
    std::string pem;
    std::string found;
  };
  const Case cases[] = {
      {"the public half", testing::publicKeyPem(rsa),
       "k.pem is a public key (-----BEGIN PUBLIC KEY-----); signing needs its private half"},
      {"an EC key", testing::ecPkcs8Pem(),
       "k.pem is not an RSA key (EC, Ed25519 or DSA); OCI signs requests with RSA keys only"},
      {"an EC key in its own form", testing::traditionalPem(testing::generateEcKey()),
       "k.pem is not an RSA key (EC, Ed25519 or DSA); OCI signs requests with RSA keys only"},
      {"an encrypted PKCS#8 key", testing::encryptedPkcs8Pem(rsa, "pw"),
       "k.pem is an encrypted PKCS#8 key (-----BEGIN ENCRYPTED PRIVATE KEY-----), a form the "
       "launcher cannot decrypt"},
      {"a legacy encrypted key", testing::rsaLegacyEncryptedPem("pw"),
       "k.pem is encrypted, and .env has no pass phrase for it"},
      {"an SSH private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbg==\n",
       "k.pem is an SSH key; OCI API keys are RSA keys in PEM form, made for the API"},
      {"a certificate", testing::certificatePem(rsa), "k.pem is a certificate, not a private key"},
      {"nothing", "\n", "k.pem is empty"},
      {"text", "hello",
       "k.pem holds no PEM key (a key file begins -----BEGIN RSA PRIVATE KEY----- or -----BEGIN "
       "PRIVATE KEY-----)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parsePrivateKey(c.pem, std::nullopt);
    ASSERT_FALSE(parsed.has_value());
    const KeyMistake mistake = describeKeyMistake("k.pem", c.pem, parsed.error().message());
    EXPECT_EQ(mistake.found, c.found);
    EXPECT_FALSE(mistake.advice.empty());
  }
}

TEST(CheckOcid, TheRegionPartWhenThereIsOne) {
  struct Case {
    std::string_view ocid;
    std::optional<std::string> region;
  };
  const Case cases[] = {
      {"ocid1.subnet.oc1.eu-frankfurt-1.aaaa", "eu-frankfurt-1"},
      {"ocid1.image.oc1.phx.aaaa", "phx"},
      {"ocid1.tenancy.oc1..aaaa", std::nullopt},
      {"ocid1.subnet.oc1", std::nullopt},
      {"subnet.a.b.c.d", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(regionOfOcid(c.ocid), c.region) << c.ocid;
}

// Bounds and settings as the lines show them; none is cast to an integer it does not fit.
TEST(CheckNumber, WholeOrOneDecimalAndHugeOrInfiniteOnesAsTheyRead) {
  struct Case {
    double value;
    std::string_view shown;
  };
  const Case cases[] = {
      {4, "4"},
      {0.5, "0.5"},
      {-2, "-2"},
      {9007199254740991.0, "9007199254740991"},  // 2^53 - 1, the largest exact whole double
      {static_cast<double>(1e30f), "1e+30"},     // OCI_OCPUS=1e30, a 32-bit float
      {1e300, "1e+300"},
      {-1e300, "-1e+300"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.value), c.shown) << c.shown;
}

TEST(CheckClock, OffsetFromTheServicesDateInWholeSeconds) {
  using namespace std::chrono;
  // Tue, 14 May 2024 09:05:00 GMT
  const system_clock::time_point service = sys_days{2024y / May / 14} + 9h + 5min;
  const auto answer = testing::httpResponse(401, "", {{"Date", "Tue, 14 May 2024 09:05:00 GMT"}});
  EXPECT_EQ(clockOffset(answer, service + 400ms), seconds(0));
  EXPECT_EQ(clockOffset(answer, service + 6min), seconds(-360));
  EXPECT_EQ(clockOffset(answer, service - 90s), seconds(90));
  EXPECT_EQ(clockOffset(testing::httpResponse(200), service), std::nullopt);
}

}  // namespace
}  // namespace oci
