// oci-launcher-check, the real binary, against the fake cloud: a healthy setup passes with one
// "ok" line per check, and each setup mistake a new user makes is named on its own line with
// what to do, the exit status telling whether anything failed. Whatever the run, no secret
// shows in its output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "base/format.h"
#include "keys/fingerprint.h"
#include "support/end_to_end_home.h"
#include "support/generated_keys.h"
#include "support/test_keys.h"

namespace oci {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Settings and scenario share these OCIDs: the settings name a resource and the fake cloud looks
// it up under the same text, so both have to come from one constant. The tenancy and the user are
// also spelled out in full further down, in the configuration files the tests write and in the row
// for a key never uploaded. Changing them here alone would turn those setups into refusals of
// another kind.
constexpr std::string_view kTenancy = "ocid1.tenancy.oc1..t";
constexpr std::string_view kUser = "ocid1.user.oc1..u";
// The region inside this OCID equals OCI_REGION of the healthy settings. That matters because the
// check compares the two: the row with a us-ashburn-1 subnet expects advice that names both
// regions.
constexpr std::string_view kSubnet = "ocid1.subnet.oc1.eu-frankfurt-1.s";
constexpr std::string_view kImage = "ocid1.image.oc1.eu-frankfurt-1.i";
constexpr std::string_view kVolume = "ocid1.bootvolume.oc1.eu-frankfurt-1.b";
// The healthy settings try the first domain alone; the second is where tests move a subnet, a boot
// volume or a shape to make it unreachable from there. Several expected lines spell these names in
// full, together with a third domain ending in AD-3.
constexpr std::string_view kDomain1 = "Fake:EU-FRANKFURT-1-AD-1";
constexpr std::string_view kDomain2 = "Fake:EU-FRANKFURT-1-AD-2";
// The image's list in healthyScenario() spells this name in full as its entry 0, and tests that
// alter the bounds reach it by that index. A different shape here has to be changed there too.
constexpr std::string_view kShape = "VM.Standard.A1.Flex";
// The four secrets below are registered in SetUp(), and that registration is what lets a run be
// searched for them. A test that puts another secret into its settings has to register it before
// it runs. They hold letters, digits and an underscore, so a password placed inside a URL keeps
// the same spelling there and can be found as registered.
constexpr std::string_view kNtfyToken = "tk_checkTokenSecret";
constexpr std::string_view kProxyPassword = "proxyPassw0rdSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdSecret";
constexpr std::string_view kPassPhrase = "passPhraseSecret";
// A public key made with ssh-keygen for these tests.
constexpr std::string_view kSshKey =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIM1AW5v1l+AGNP3fxqSKdqjWZiqUwtMINVJ1YqHw/g+v me@laptop";

using testing::Settings;

// Each test gets its own fixture object, hence its own folder, fake cloud and request log. Within
// one test, though, repeated runs share them: files written for one run are there for the next,
// and the recorded requests pile up. Tests with a loop therefore remember how many requests came
// earlier before they judge a run, or compare totals over the runs so far.
class CheckEndToEnd : public ::testing::Test {
 protected:
  // Everything a healthy run depends on is derived from one RSA key: the fingerprint goes into the
  // settings, the public half into the scenario. Because both come from the same key, the local
  // fingerprint check and the fake's signature check agree until a test breaks one of them on
  // purpose.
  void SetUp() override {
    const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
    fingerprint = apiKeyFingerprint(key).value();
    publicKey = testing::publicKeyPem(key);
    // Registered here rather than per test, so that runs which are about something else are held
    // to the same rule about secrets in the output.
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.secrets.add("proxy password", std::string(kProxyPassword));
    home.secrets.add("ntfy server password", std::string(kNtfyPassword));
    home.secrets.add("pass phrase", std::string(kPassPhrase));
    // The proxy address carries a password in each run of this fixture. The healthy run's proxy
    // pattern ends right after the port and has to match the whole line, so a user name or
    // password shown there would fail it.
    home.environment["https_proxy"] = home.proxyUrlWithPassword("check", kProxyPassword);
    // This assignment replaces the options as a whole, so anything a derived fixture wants to
    // change must be set after this SetUp() has run. The clock offset is left out because check()
    // sets it for each run. The limit of 60 seconds is the one the test with unanswered reads
    // relies on to tell a run that ends by itself from one that is killed.
    home.options = {.arguments = {},
                    .environment = {},
                    .folder = {},
                    .limit = std::chrono::seconds(60),
                    .binary = testing::checkBinary(),
                    .captureStandardOutput = true};
  }

  // This is the key id form OCI request signatures use: tenancy, user and fingerprint joined by
  // slashes, here "ocid1.tenancy.oc1..t/ocid1.user.oc1..u/" and then the fingerprint. It is built
  // from the constants and not from a test's settings, so a test that changes OCI_USER_ID alone
  // leaves the fake knowing the old id and gets the 401 it wants.
  std::string keyId() const {
    return std::string(kTenancy) + "/" + std::string(kUser) + "/" + fingerprint;
  }

  // Returns a new map on each call, so a test can change or erase entries without touching the
  // next case. An erased entry and an empty one are different setups, and the tables below use
  // both. It reads the fingerprint, so it gives a usable result only after SetUp().
  Settings healthySettings() const {
    // The sizes, 4 OCPUs and 24 GB, sit exactly on the upper bounds the healthy image allows, so
    // the healthy run also shows that the bounds are inclusive and 8 OCPUs fail at once. One
    // domain is named, which keeps the capacity report to one line. The SSH key is put in quotes
    // because the line contains spaces.
    return {{"OCI_REGION", "eu-frankfurt-1"},
            {"OCI_TENANCY_ID", std::string(kTenancy)},
            {"OCI_USER_ID", std::string(kUser)},
            {"OCI_KEY_FINGERPRINT", fingerprint},
            {"OCI_PRIVATE_KEY_FILENAME", "key.pem"},
            {"OCI_SHAPE", std::string(kShape)},
            {"OCI_OCPUS", "4"},
            {"OCI_MEMORY_IN_GBS", "24"},
            {"OCI_SUBNET_ID", std::string(kSubnet)},
            {"OCI_IMAGE_ID", std::string(kImage)},
            {"OCI_AVAILABILITY_DOMAIN", std::string(kDomain1)},
            {"OCI_SSH_PUBLIC_KEY", "\"" + std::string(kSshKey) + "\""},
            {"NTFY_ENABLED", "true"},
            {"NTFY_SERVER", "https://check:" + std::string(kNtfyPassword) + "@ntfy.example.test"},
            {"NTFY_TOPIC", "launches"},
            {"NTFY_TOKEN", std::string(kNtfyToken)}};
  }

  // Describes what the fake cloud knows and answers. Like the settings it is built anew for each
  // call, and tests break it by replacing single members, so the member names and the position of
  // array entries are part of what they rely on.
  json healthyScenario() const {
    json scenario;
    // The fake accepts a signature when the request's key id is found here and the public key
    // fits. Leaving the entry under another id, as one row below does, is the same to the client
    // as a key that was never uploaded.
    scenario["keys"][keyId()] = publicKey;
    // Agrees with the five minutes the clock lines speak of. An offset of +10m is 600 seconds,
    // beyond 300, so authentication is refused as well; -2m is 120 seconds, within it, so that run
    // gives a warning and still exits with 0.
    scenario["clock_skew"] = 300;
    // A null domain is what makes the subnet regional and thus usable from whichever domain is
    // tried. Setting a domain name here ties it to that one, and the check then compares it with
    // OCI_AVAILABILITY_DOMAIN.
    scenario["subnets"][std::string(kSubnet)] = {{"cidrBlock", "10.0.0.0/24"},
                                                 {"lifecycleState", "AVAILABLE"},
                                                 {"availabilityDomain", nullptr},
                                                 {"prohibitPublicIpOnVnic", false}};
    // The image line of the healthy run is assembled from the display name, the operating system
    // and its version, so a change here has to be followed in that pattern.
    scenario["images"][std::string(kImage)] = {
        {"displayName", "Canonical-Ubuntu-22.04-aarch64-2024.01.12-0"},
        {"operatingSystem", "Canonical Ubuntu"},
        {"operatingSystemVersion", "22.04"},
        {"lifecycleState", "AVAILABLE"}};
    // Entry 0 has to stay the Ampere shape, because tests overwrite its bounds by index. The
    // second entry has null constraints on purpose: the healthy run thereby also shows that a null
    // there does not upset the reading of the list.
    scenario["image_shapes"][std::string(kImage)] =
        json::array({{{"shape", "VM.Standard.A1.Flex"},
                      {"ocpuConstraints", {{"min", 1}, {"max", 4}}},
                      {"memoryConstraints", {{"minInGBs", 1}, {"maxInGBs", 24}}}},
                     {{"shape", "VM.Standard.A2.Flex"}, {"ocpuConstraints", nullptr}}});
    // Known to the fake but not named by the healthy settings, so the healthy run prints no boot
    // volume line. Tests that want it read set OCI_BOOT_VOLUME_ID, and can then change its domain
    // or its state here.
    scenario["boot_volumes"][std::string(kVolume)] = {
        {"availabilityDomain", kDomain1}, {"lifecycleState", "AVAILABLE"}, {"sizeInGBs", 50}};
    return scenario;
  }

  // What the tests judge a run by. Tests that need the raw text of standard error, such as the one
  // about control characters, call home.run() themselves instead.
  struct Run {
    int exitStatus;
    Lines lines;
  };

  // One run of the check with these settings and this scenario; the fixture expects no secret
  // in what it wrote.
  Run check(const Settings& settings, const json& scenario, std::vector<std::string> arguments = {},
            std::string clockOffset = {}) {
    // Settings and scenario are replaced whole, not merged with those of the run before, so
    // nothing a previous case changed in them survives.
    home.settings = settings;
    home.scenario = scenario;
    // Set on each run, also when the caller gives none. Without this, a table row with a shifted
    // clock would pass its offset on to the rows after it.
    home.options.clockOffset = std::move(clockOffset);
    const auto result = home.run(std::move(arguments));
    Lines lines = result.logLines();
    // A log that ends in a newline may leave one empty string at the end. It is dropped so that
    // expectLines() can compare the number of lines exactly. Just one is removed: a further blank
    // line stays in the list and makes such a comparison fail.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return {result.exitStatus, lines};
  }

  // Keeps the order in which the fake recorded the requests, which the healthy test needs when it
  // takes the first for the health question and the second for the message. The log covers the
  // runs of the test so far, not just the last one.
  json requestsTo(std::string_view host) const {
    // Starts as an empty array, so a host that received nothing gives size 0 and the caller's size
    // check reports it plainly.
    json found = json::array();
    for (const auto& r : home.fake.requests()) {
      if (r["host"] == host) found.push_back(r);
    }
    return found;
  }

  testing::EndToEndHome home;
  // Filled in by SetUp() and read by keyId(), healthySettings() and many expected patterns. Used
  // any earlier, for example in a constructor of a derived fixture, it would still be empty.
  std::string fingerprint;
  std::string publicKey;
};

// Every line matches its pattern, whole.
void expectLines(const Lines& lines, const std::vector<std::string>& patterns) {
  // A fatal check, because the loop below indexes the patterns by the position of the line and
  // would run past the end if there were more lines. It leaves this helper only; the calling test
  // goes on. The whole output is printed, since a missing or additional line shifts those after
  // it.
  ASSERT_EQ(lines.size(), patterns.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    // regex_match has to cover the line from start to end, so text added before or after the
    // expected words is noticed. It also means literal dots, brackets, plus signs and question
    // marks in a pattern must be escaped.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
        << "line " << i << ": " << lines[i] << "\n  pattern: " << patterns[i];
  }
}

// Some line matches `pattern`, whole.
void expectSomeLine(const Lines& lines, const std::string& pattern) {
  // Compiled once and then tried on each line. With no lines at all the search finds nothing, so
  // an empty output fails here instead of passing unnoticed.
  const std::regex wanted(pattern);
  EXPECT_TRUE(std::ranges::any_of(
      lines, [&](const std::string& line) { return std::regex_match(line, wanted); }))
      << "no line matches " << pattern << "\n"
      << ::testing::PrintToString(lines);
}

// Makes literal text usable inside a pattern, for values known only at run time such as paths, or
// full of special characters. In the replacement, "$&" stands for the matched character, so a
// backslash is put before it: "10.0 (x)" becomes "10\.0 \(x\)". Slashes, colons and hyphens stay
// as they are, since outside a bracket expression they mean nothing special, so domain names can
// be used with or without it.
std::string escaped(std::string_view text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // A backslash in the text is itself doubled. The test about control characters depends on that:
  // it looks for the visible text "\x7f", and without the doubling the pattern would match the
  // control character itself.
  return std::regex_replace(std::string(text), special, R"(\$&)");
}

// The reference run that the other tests deviate from. Its list is exact in number and order, so a
// check that is added, dropped or moved in the program has to be reflected here, while tests using
// expectSomeLine() do not notice it.
TEST_F(CheckEndToEnd, AHealthySetupPassesEveryCheckAndSendsTheTestMessage) {
  const Run run = check(healthySettings(), healthyScenario(), {"--notify"});
  EXPECT_EQ(run.exitStatus, 0);
  // There are 23 lines with --notify. What varies from run to run is left open: the proxy's port,
  // the times in milliseconds, and the clock line, which has two accepted forms because an HTTP
  // date counts whole seconds and may tick over between the two readings. The single trust anchor
  // is the fake's own CA.
  expectLines(
      run.lines,
      {"ok   settings: loaded from \\.env and the environment",
       "ok   ssh key: OCI_SSH_PUBLIC_KEY is an ssh-ed25519 public key",
       "ok   key file: key\\.pem is readable by its owner only",
       "ok   credentials: from \\.env: tenancy, user, fingerprint, region and key",
       "ok   fingerprint: " + escaped(fingerprint) + " is the key's",
       "ok   region: eu-frankfurt-1",
       "ok   hosts: Identity identity\\.eu-frankfurt-1\\.oci\\.oraclecloud\\.com, Compute "
       "iaas\\.eu-frankfurt-1\\.oraclecloud\\.com, Limits "
       "limits\\.eu-frankfurt-1\\.oraclecloud\\.com",
       "ok   proxy: https_proxy=http://127\\.0\\.0\\.1:[0-9]+",
       "ok   trust anchors: 1 certificate\\(s\\) from OCI_DEFAULT_CERTS_PATH=" +
           escaped(home.fake.caPemPath()) + ", in place of the system's store",
       "ok   Identity: identity\\.eu-frankfurt-1\\.oci\\.oraclecloud\\.com answered over trusted "
       "TLS in [0-9]+ ms",
       "ok   Compute: iaas\\.eu-frankfurt-1\\.oraclecloud\\.com answered over trusted TLS in "
       "[0-9]+ ms",
       "ok   Limits: limits\\.eu-frankfurt-1\\.oraclecloud\\.com answered over trusted TLS in "
       "[0-9]+ ms",
       "ok   clock: (agrees with the service's Date|within 1 s of the service's Date)",
       "ok   authentication: the signed ListAvailabilityDomains was accepted \\(3 domains\\)",
       "ok   domains: Fake:EU-FRANKFURT-1-AD-1 exist",
       "ok   subnet: " + escaped(kSubnet) +
           " \\(10\\.0\\.0\\.0/24\\) is regional, allows public IPs",
       "ok   image: Canonical-Ubuntu-22\\.04-aarch64-2024\\.01\\.12-0 \\(Canonical Ubuntu "
       "22\\.04\\)",
       "ok   shape: VM\\.Standard\\.A1\\.Flex suits the image; 4 OCPUs and 24 GB are within its "
       "bounds; every domain tried offers it",
       "ok   capacity: Fake:EU-FRANKFURT-1-AD-1: AVAILABLE for VM\\.Standard\\.A1\\.Flex with 4 "
       "OCPUs and 24 GB now \\(room for 1\\)",
       "ok   census: 0 instance\\(s\\) of VM\\.Standard\\.A1\\.Flex count against "
       "OCI_MAX_INSTANCES=1; the launcher would launch",
       "ok   limits: every domain tried has room for 4 OCPUs and 24 GB \\(standard-a1-core-count, "
       "standard-a1-memory-count, standard-a1-core-regional-count, "
       "standard-a1-memory-regional-count\\)",
       "ok   ntfy: https://ntfy\\.example\\.test is healthy \\(answered in [0-9]+ ms\\)",
       "ok   test notification: sent to topic launches at https://ntfy\\.example\\.test/launches; "
       "it should show on your phone now"});

  // Read-only: signed GETs went to the cloud, and the capacity report, which creates nothing,
  // every one with a valid signature.
  for (const auto& r : home.fake.requests()) {
    // Requests whose signature the fake did not look at are passed over, and so are those to the
    // root path. For the others the method is judged first and then the signature.
    if (r["signature"]["checked"].get<bool>() && r["path"] != "/") {
      // The capacity report is exempt from the rule about GET, but not from the signature check
      // below, which applies to it as to the rest. A new operation that is not a GET fails here
      // until it is deliberately let through.
      if (r["operation"] != "CreateComputeCapacityReport") {
        EXPECT_EQ(r["method"], "GET") << r.dump();
      }
      EXPECT_TRUE(r["signature"]["valid"].get<bool>()) << r.dump();
    }
  }
  const json ntfy = requestsTo("ntfy.example.test");
  // Fatal, since the lines after it index both entries. The healthy run has to ask ntfy for its
  // health once and post once.
  ASSERT_EQ(ntfy.size(), 2u);
  EXPECT_EQ(ntfy[0]["target"], "/v1/health");
  EXPECT_EQ(ntfy[1]["method"], "POST");
  EXPECT_EQ(ntfy[1]["path"], "/launches");
  // The recorded headers are name and value pairs, and the name is compared exactly, so it has to
  // be given in lower case as below. A header that is absent yields an empty string: the
  // comparison then fails with a readable message instead of an exception.
  const auto header = [&](const json& request, std::string_view name) {
    for (const auto& h : request["headers"]) {
      if (h[0] == name) return h[1].get<std::string>();
    }
    return std::string();
  };
  // The healthy settings give ntfy two credentials, a password inside NTFY_SERVER and the token.
  // This pins down which one the message is sent with: the token, as a bearer credential.
  EXPECT_EQ(header(ntfy[1], "authorization"), "Bearer " + std::string(kNtfyToken));
  EXPECT_EQ(header(ntfy[1], "tags"), "cloud,oci,test");
}

TEST_F(CheckEndToEnd, EachMistakeIsNamedWithWhatToDo) {
  // One setup, one expected line and the exit status. The default of 1 suits a failure; rows that
  // are warnings have to state 0. Members are filled in order, so a row that needs arguments must
  // also give the status and an empty clock offset before them.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> mistake;
    std::string line;  // a pattern one whole line matches
    int exitStatus = 1;
    std::string clockOffset = {};
    std::vector<std::string> arguments = {};
  };
  const std::string fp = escaped(fingerprint);
  // The start shared by the rows about a refused signature. It ends in the arrow, so each row adds
  // just the causes and their order, which is what differs: a cause the check has already found
  // itself comes first, while the clock is listed last.
  const std::string refusal = "FAIL authentication: Identity answered 401 NotAuthenticated: .* -> ";
  // Some setups appear twice because a row can name one line and the same mistake shows in two.
  // The clock patterns leave about ten seconds to either side, as the time of the run adds to the
  // offset: +10m may read as 9 min 50 to 59 s or 10 min 0 to 9 s.
  const Case cases[] = {
      {"a fingerprint that is not the key's",
       [](Settings& s, json&) {
         // Well formed but not this key's, so the settings load and the comparison with the key
         // itself has to find it. The run does not stop there: the next row uses the same value
         // and expects the service's refusal further down.
         s["OCI_KEY_FINGERPRINT"] = "12:34:56:78:90:ab:cd:ef:12:34:56:78:90:ab:cd:ef";
       },
       "FAIL fingerprint: OCI_KEY_FINGERPRINT is 12:34:56:78:90:ab:cd:ef:12:34:56:78:90:ab:cd:ef, "
       "but the key's public half has " +
           fp +
           " -> if that key is uploaded to the user, set "
           "OCI_KEY_FINGERPRINT=" +
           fp + "; .*"},
      {"the refusal a wrong fingerprint brings names it first",
       [](Settings& s, json&) {
         s["OCI_KEY_FINGERPRINT"] = "12:34:56:78:90:ab:cd:ef:12:34:56:78:90:ab:cd:ef";
       },
       refusal +
           "likely, in this order: 1\\) OCI_KEY_FINGERPRINT is not the key's; 2\\) OCI_USER_ID .*"},
      {"a user OCID copied wrong",
       [](Settings& s, json&) { s["OCI_USER_ID"] = "ocid1.user.oc1..typo"; },
       refusal + "likely, in this order: 1\\) OCI_USER_ID is not the user the key belongs to; 2\\) "
                 "OCI_TENANCY_ID is not that user's tenancy; 3\\) the key's public half is not "
                 "uploaded for that user \\(Profile > API keys\\)"},
      {"a tenancy OCID copied wrong",
       [](Settings& s, json&) { s["OCI_TENANCY_ID"] = "ocid1.tenancy.oc1..typo"; },
       refusal + "likely, in this order: 1\\) OCI_USER_ID .*; 2\\) OCI_TENANCY_ID is not that "
                 "user's tenancy; .*"},
      {"a key never uploaded",
       [](Settings&, json& c) {
         // Keeps the public key but files it under a key id with another fingerprint, so the id
         // the program signs with is unknown. The new object copies the old entry before it
         // replaces the map, so reading and overwriting the same member in one statement is in
         // order.
         c["keys"] = json::object(
             {{"ocid1.tenancy.oc1..t/ocid1.user.oc1..u/00:00", c["keys"].begin().value()}});
       },
       refusal +
           ".*3\\) the key's public half is not uploaded for that user \\(Profile > API keys\\)"},
      {"a clock more than five minutes off", [](Settings&, json&) {},
       "FAIL clock: the local clock is (9 min 5[0-9]|10 min [0-9]) s ahead of the service's; OCI "
       "refuses signatures more than 5 minutes off -> set the clock right and keep it "
       "synchronised \\(timedatectl set-ntp true\\)",
       1, "+10m"},
      {"the refusal a wrong clock brings names it last", [](Settings&, json&) {},
       refusal + ".*4\\) the local clock is more than 5 minutes off", 1, "+10m"},
      {"a clock two minutes off is a warning", [](Settings&, json&) {},
       "warn clock: the local clock is (1 min 5[0-9]|2 min [0-9]) s behind the service's \\(OCI "
       "refuses more than 5 minutes\\) -> keep the clock synchronised \\(timedatectl set-ntp "
       "true\\)",
       0, "-2m"},
      {"a region typed wrong",
       [](Settings& s, json& c) {
         // Two letters swapped, close enough for the check to suggest the right name. The fake's
         // proxy is told to answer 502 for the hosts formed from it. The line expected here is a
         // warning, yet the exit status is 1, because those hosts then fail in checks of their
         // own.
         s["OCI_REGION"] = "eu-frankfrut-1";
         c["unresolvable"] = {{"identity.eu-frankfrut-1.oci.oraclecloud.com", 502},
                              {"iaas.eu-frankfrut-1.oraclecloud.com", 502}};
       },
       "warn region: \"eu-frankfrut-1\" is no region this program knows; its hosts are formed "
       "from it as given -> check the region \\(OCI_REGION\\): did you mean eu-frankfurt-1\\?"},
      {"a host the proxy cannot reach",
       [](Settings& s, json& c) {
         // The setup of the row before, now for the failure of the Identity host that follows from
         // it.
         s["OCI_REGION"] = "eu-frankfrut-1";
         c["unresolvable"] = {{"identity.eu-frankfrut-1.oci.oraclecloud.com", 502},
                              {"iaas.eu-frankfrut-1.oraclecloud.com", 502}};
       },
       "FAIL Identity: identity\\.eu-frankfrut-1\\.oci\\.oraclecloud\\.com: no answer after [0-9]+ "
       "ms: .* -> .*"},
      {"a server certificate the trust anchors do not vouch for",
       [](Settings&, json& c) { c["untrusted_certificate"] = true; },
       "FAIL Compute: iaas\\.eu-frankfurt-1\\.oraclecloud\\.com: no answer after [0-9]+ ms: .* -> "
       "the TLS connection failed: a proxy that inspects TLS needs its CA certificate in .*"},
      {"a domain name typed wrong",
       [](Settings& s, json&) { s["OCI_AVAILABILITY_DOMAIN"] = "Fake:EU-FRANKFRUT-1-AD-1"; },
       "FAIL domains: \"Fake:EU-FRANKFRUT-1-AD-1\" is not one of the tenancy's domains "
       "\\(Fake:EU-FRANKFURT-1-AD-1, Fake:EU-FRANKFURT-1-AD-2, Fake:EU-FRANKFURT-1-AD-3\\) -> set "
       "OCI_AVAILABILITY_DOMAIN to the exact name: did you mean Fake:EU-FRANKFURT-1-AD-1\\?"},
      {"a subnet from another region",
       [](Settings& s, json&) { s["OCI_SUBNET_ID"] = "ocid1.subnet.oc1.us-ashburn-1.other"; },
       "FAIL subnet: ocid1\\.subnet\\.oc1\\.us-ashburn-1\\.other is not found or not visible "
       "\\(404 "
       "NotAuthorizedOrNotFound: Authorization failed or requested resource not found\\.\\) -> "
       "its OCID names region us-ashburn-1 but the launcher calls eu-frankfurt-1: .*"},
      {"a subnet in another domain than the one tried",
       [](Settings&, json& c) {
         // The healthy settings try the first domain, so a subnet tied to the second cannot be
         // used there. The advice offers both ways out: the subnet's domain, or a regional subnet.
         c["subnets"][std::string(kSubnet)]["availabilityDomain"] = kDomain2;
       },
       "FAIL subnet: " + escaped(kSubnet) +
           " lies in Fake:EU-FRANKFURT-1-AD-2 only, but the "
           "launcher tries Fake:EU-FRANKFURT-1-AD-1 -> set "
           "OCI_AVAILABILITY_DOMAIN=Fake:EU-FRANKFURT-1-AD-2, or use a regional subnet"},
      {"a public IP asked of a subnet that forbids them",
       [](Settings& s, json& c) {
         // The mistake lies in the combination, so setting and subnet are changed together. The
         // healthy settings do not ask for a public IP explicitly.
         s["OCI_ASSIGN_PUBLIC_IP"] = "true";
         c["subnets"][std::string(kSubnet)]["prohibitPublicIpOnVnic"] = true;
       },
       "FAIL subnet: " + escaped(kSubnet) +
           " forbids public IPs, but OCI_ASSIGN_PUBLIC_IP is true: every launch will be refused "
           "with 400 -> set OCI_ASSIGN_PUBLIC_IP=false, or use a public subnet"},
      {"an image from another compartment the user cannot see",
       [](Settings& s, json&) { s["OCI_IMAGE_ID"] = "ocid1.image.oc1.eu-frankfurt-1.private"; },
       "FAIL image: ocid1\\.image\\.oc1\\.eu-frankfurt-1\\.private is not found or not visible "
       "\\(404 NotAuthorizedOrNotFound: .*\\) -> copy the OCID into OCI_IMAGE_ID from the "
       "console, in region eu-frankfurt-1, and make sure the user's policies let it read it"},
      {"an x86 image with an Ampere shape",
       [](Settings&, json& c) {
         // The name is changed too, because the failure line calls the image by its display name.
         // The new shape list leaves out the configured shape, and the line has to offer the two
         // shapes that remain, in the order given here.
         c["images"][std::string(kImage)]["displayName"] = "Oracle-Linux-9.3-2024.01.26-0";
         c["image_shapes"][std::string(kImage)] = json::array(
             {{{"shape", "VM.Standard.E4.Flex"}}, {{"shape", "VM.Standard.E2.1.Micro"}}});
       },
       "FAIL shape: Oracle-Linux-9\\.3-2024\\.01\\.26-0 cannot be launched on "
       "VM\\.Standard\\.A1\\.Flex; "
       "it can on: VM\\.Standard\\.E4\\.Flex, VM\\.Standard\\.E2\\.1\\.Micro -> choose an image "
       "built "
       "for VM\\.Standard\\.A1\\.Flex \\(Ampere A1 shapes need an aarch64 image, .*"},
      {"a boot volume in another domain",
       [](Settings& s, json& c) {
         // Naming the volume is what makes the check read it; the scenario holds it already, in
         // the first domain. Moving it to the second gives a volume that exists but cannot be used
         // where the launcher tries.
         s["OCI_BOOT_VOLUME_ID"] = std::string(kVolume);
         c["boot_volumes"][std::string(kVolume)]["availabilityDomain"] = kDomain2;
       },
       "FAIL boot volume: " + escaped(kVolume) +
           " lies in Fake:EU-FRANKFURT-1-AD-2, but the "
           "launcher tries Fake:EU-FRANKFURT-1-AD-1 -> set "
           "OCI_AVAILABILITY_DOMAIN=Fake:EU-FRANKFURT-1-AD-2"},
      {"a boot volume still attached",
       [](Settings& s, json& c) {
         s["OCI_BOOT_VOLUME_ID"] = std::string(kVolume);
         c["boot_volumes"][std::string(kVolume)]["lifecycleState"] = "FAULTY";
       },
       "FAIL boot volume: " + escaped(kVolume) +
           " is FAULTY -> use an AVAILABLE boot volume that "
           "no instance uses"},
      {"the instance maximum already reached",
       [](Settings&, json& c) {
         // Two instances of the configured shape, of which one counts: the stopped one still takes
         // a place, the terminated one does not. One counted against a maximum of one is enough to
         // fail, and the line must name "web" and not "old".
         c["instances"] = json::array(
             {{{"shape", kShape}, {"lifecycleState", "STOPPED"}, {"displayName", "web"}},
              {{"shape", kShape}, {"lifecycleState", "TERMINATED"}, {"displayName", "old"}}});
       },
       "FAIL census: 1 instance\\(s\\) of VM\\.Standard\\.A1\\.Flex count against "
       "OCI_MAX_INSTANCES=1: web \\(STOPPED\\); the launcher would stop before launching -> "
       "terminate one of them, or raise OCI_MAX_INSTANCES"},
      {"an ntfy server that is not one",
       [](Settings&, json& c) {
         // Replaces the health answer on each request. The server is reachable but does not answer
         // as ntfy does, so the advice is about the address and not about the network.
         c["operations"]["NtfyHealth"]["default"] = {{"status", 404}, {"body", "not found"}};
       },
       "FAIL ntfy: https://ntfy\\.example\\.test answered 404 Not Found to GET /v1/health, not "
       "\\{\"healthy\":true\\} -> NTFY_SERVER must be the base URL of an ntfy server, as "
       "https://ntfy\\.sh"},
      {"an ntfy topic that refuses the token",
       [](Settings&, json& c) {
         // Refuses the message itself, not the health question, so the mistake can only show when
         // a message is sent. This is why the row passes --notify.
         c["operations"]["ntfy"]["default"] = {{"status", 403}};
       },
       "FAIL test notification: ntfy server returned status 403 -> check NTFY_SERVER, NTFY_TOPIC "
       "and NTFY_TOKEN .*",
       1,
       "",
       {"--notify"}},
      {"the service lists a domain without a name",
       [](Settings&, json& c) {
         // A valid array whose second entry has no name. The message counts elements from zero,
         // hence "element 1". The signature was accepted here, but the failure is reported on the
         // authentication line, as that check is the one that reads this list.
         c["operations"]["ListAvailabilityDomains"]["default"] = {
             {"body", json::parse(R"([{"name":"AD-1"},{}])")}};
       },
       "FAIL authentication: failed to list availability domains: member \"name\" of element 1 "
       "is missing, null or empty -> .*"},
      {"the service lists more domains than a region has",
       [](Settings&, json& c) {
         // One more than the limit of 16 named in the message, so the row tests the bound right at
         // its edge.
         json names = json::array();
         for (int i = 1; i <= 17; ++i) names.push_back({{"name", "AD-" + std::to_string(i)}});
         c["operations"]["ListAvailabilityDomains"]["default"] = {{"body", names}};
       },
       "FAIL authentication: failed to list availability domains: the answer lists 17 "
       "availability domains, more than any region has \\(16\\) -> .*"},
      {"ntfy enabled without a topic", [](Settings& s, json&) { s["NTFY_TOPIC"] = ""; },
       "FAIL ntfy: NTFY_ENABLED is true but NTFY_TOPIC is empty: the launcher sends nothing -> "
       "set NTFY_TOPIC to the topic you subscribed to, or NTFY_ENABLED=false"},
  };
  for (const Case& c : cases) {
    // Puts the row's name in front of any failure inside the loop, including those reported from
    // expectSomeLine(), whose own location says nothing about the row.
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    // Settings and scenario are both handed over, because some mistakes lie in what the user
    // wrote, some in what the cloud holds and some in the two not fitting together.
    c.mistake(settings, scenario);
    const Run run = check(settings, scenario, c.arguments, c.clockOffset);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    expectSomeLine(run.lines, c.line);
    // Warnings and failures are told on one screen.
    EXPECT_LE(run.lines.size(), 24u);
  }
}

// Mistakes of a new user's first setup: each row is one setup, the lines it must give (the
// advice safe to follow as written) and the exit status; `unsent` names an operation that must
// not reach the cloud.
TEST_F(CheckEndToEnd, EachSettingIsJudgedAsTheLauncherWillUseIt) {
  // Differs from the table above in that a row may expect several lines from one run. That suits
  // mistakes with a consequence further down, as the fingerprint in upper case, which gives a
  // warning of its own and then the refusal.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> mistake;
    std::vector<std::string> lines;
    int exitStatus = 1;
    std::vector<std::string> arguments = {};
    std::string unsent = {};
  };
  // The middle part of the advice about the SSH key, shared by two rows. It starts with an open
  // match for what precedes the arrow and stops after "cat", so each row adds the file name it
  // expects to see.
  const std::string key = R"(.*-> put the one line the public key file holds \(cat )";
  const std::string privateBody = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMw";
  // Registered before the runs start, so the row that pastes this text as a public key also checks
  // that the complaint does not print it back.
  home.secrets.add("SSH private key", privateBody);
  const std::string fp = fingerprint;
  std::string upper = fingerprint;
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // a plain char can hold. Digits and colons come through unchanged, so the result differs from
  // the fingerprint only in its letters.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The rows refer to the local strings above by reference where they capture them, which is sound
  // because the table is used up within this test. A row that states `unsent` has to fill in the
  // status and the arguments before it.
  const Case cases[] = {
      {"no SSH key",
       [](Settings& s, json&) { s.erase("OCI_SSH_PUBLIC_KEY"); },
       {"FAIL ssh key: OCI_SSH_PUBLIC_KEY is not set: the instance would have no key to log in "
        "with" +
        key + R"(~/\.ssh/id_ed25519\.pub\) into OCI_SSH_PUBLIC_KEY, in quotes .*)"}},
      {"the SSH key's file name",
       [](Settings& s, json&) { s["OCI_SSH_PUBLIC_KEY"] = "~/.ssh/id_ed25519.pub"; },
       {R"(FAIL ssh key: OCI_SSH_PUBLIC_KEY is a file name \(~/\.ssh/id_ed25519\.pub\), not a )"
        "key: the launcher sends it to OCI as written" +
        key + R"(~/\.ssh/id_ed25519\.pub\) into OCI_SSH_PUBLIC_KEY, in quotes)"}},
      {"an SSH private key pasted",
       [&](Settings& s, json&) { s["OCI_SSH_PUBLIC_KEY"] = privateBody; },
       {"FAIL ssh key: OCI_SSH_PUBLIC_KEY holds a private key, which must never be put there: .* "
        R"(-> remove it from \.env, and put the public half there instead \(ssh-keygen -y -f .*)"}},
      {"text that is no key",
       [](Settings& s, json&) { s["OCI_SSH_PUBLIC_KEY"] = "my laptop"; },
       {"FAIL ssh key: OCI_SSH_PUBLIC_KEY is not an OpenSSH public key line .*"}},
      {"an ntfy server without its scheme",
       [](Settings& s, json&) { s["NTFY_SERVER"] = "ntfy.sh"; },
       {"FAIL ntfy: NTFY_SERVER=ntfy.sh: the launcher cannot post there \\(address does not begin "
        "with http:// or https://\\) -> set NTFY_SERVER=https://ntfy\\.sh"},
       1,
       {},
       "NtfyHealth"},
      {"an ntfy server ending in a slash",
       [](Settings& s, json&) { s["NTFY_SERVER"] = "https://ntfy.example.test/"; },
       {R"(warn ntfy: NTFY_SERVER ends in "/": the launcher posts to )"
        R"(https://ntfy\.example\.test//launches, a path with two slashes that is not the topic )"
        R"(launches -> set NTFY_SERVER=https://ntfy\.example\.test)",
        R"(ok   ntfy: https://ntfy\.example\.test/ is healthy \(answered in [0-9]+ ms\))"},
       0},
      {"an ntfy server that moved, as the launcher follows it",
       [](Settings&, json& c) {
         // A single redirect to another host. The line expected names the configured server, not
         // the one it points to, and counts it as healthy, because the launcher's own requests
         // follow redirects as well.
         c["operations"]["NtfyHealth"]["answers"] =
             json::array({{{"status", 301},
                           {"headers", {{"Location", "https://ntfy2.example.test/v1/health"}}}}});
       },
       {R"(ok   ntfy: https://ntfy\.example\.test is healthy \(answered in [0-9]+ ms\))"},
       0},
      {"a test message asked with notifications off",
       [](Settings& s, json&) { s["NTFY_ENABLED"] = "false"; },
       {R"(warn test notification: not sent: notifications are off \(NTFY_ENABLED is not true\) )"
        R"(-> set NTFY_ENABLED=true and NTFY_TOPIC to your topic, .*)"},
       0,
       {"--notify"},
       "ntfy"},
      {"the fingerprint in upper case",
       [&](Settings& s, json&) { s["OCI_KEY_FINGERPRINT"] = upper; },
       {"warn fingerprint: OCI_KEY_FINGERPRINT is the key's, but written \"" + escaped(upper) +
            "\"; OCI compares it as written and knows " + escaped(fp) +
            " -> set OCI_KEY_FINGERPRINT=" + escaped(fp),
        "FAIL authentication: Identity answered 401 NotAuthenticated: .* -> likely, in this "
        "order: 1\\) OCI_KEY_FINGERPRINT is not the key's; .*"}},
      {"no image",
       [](Settings& s, json&) { s["OCI_IMAGE_ID"] = ""; },
       {"FAIL image: OCI_IMAGE_ID is not set, nor OCI_BOOT_VOLUME_ID: the launcher has nothing to "
        "boot from -> set OCI_IMAGE_ID to the OCID of an image .*"},
       1,
       {},
       "GetImage"},
      {"no subnet",
       [](Settings& s, json&) { s.erase("OCI_SUBNET_ID"); },
       {"FAIL subnet: OCI_SUBNET_ID is not set: every launch needs a subnet -> set OCI_SUBNET_ID "
        "to the OCID of a subnet .*"},
       1,
       {},
       "GetSubnet"},
      {"a trailing comma in the domains",
       [](Settings& s, json&) { s["OCI_AVAILABILITY_DOMAIN"] = std::string(kDomain1) + ","; },
       {"FAIL domains: OCI_AVAILABILITY_DOMAIN has an empty item \\(a comma too many\\): the "
        "launcher would ask OCI for a domain with no name, which it refuses -> set "
        "OCI_AVAILABILITY_DOMAIN=Fake:EU-FRANKFURT-1-AD-1",
        "ok   domains: Fake:EU-FRANKFURT-1-AD-1 exist"}},
      {"a domain in the wrong letter case",
       [](Settings& s, json&) { s["OCI_AVAILABILITY_DOMAIN"] = "fake:EU-FRANKFURT-1-AD-1"; },
       {"FAIL domains: \"fake:EU-FRANKFURT-1-AD-1\" is not one of the tenancy's domains .* -> set "
        "OCI_AVAILABILITY_DOMAIN to the exact name: did you mean Fake:EU-FRANKFURT-1-AD-1\\? "
        "\\(letter case matters\\)"}},
      {"a service error of many lines",
       [](Settings&, json& c) {
         // Tests both rules for long service texts: newlines become spaces so that one finding
         // stays one line, and the text is cut. Of the 400 letters between 100 and 240 may remain,
         // followed by an ellipsis; the range leaves the exact cut to the program.
         c["operations"]["ListInstances"]["default"] = {
             {"status", 400},
             {"code", "InvalidParameter"},
             {"message", "first line\nsecond line\n" + std::string(400, 'x')}};
       },
       {"FAIL census: failed to list instances: Compute answered 400 InvalidParameter: first line "
        "second line x{100,240}\u2026 -> run the check again in a few minutes; .*"}},
      {"a read the service answers with 503",
       [](Settings&, json& c) {
         // Set as the default answer, so the second try meets the same 503. The row can therefore
         // expect both lines: the notice that it asks once more, and the failure that follows.
         c["operations"]["GetSubnet"]["default"] = {
             {"status", 503}, {"code", "ServiceUnavailable"}, {"message", "Busy."}};
       },
       {"wait Compute: GetSubnet answered 503 Service Unavailable; asking once more",
        "FAIL subnet: 503 ServiceUnavailable: Busy\\. -> run the check again in a few minutes; "
        ".*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    c.mistake(settings, scenario);
    // The request log is shared by the rows, and earlier rows did send the operations a later one
    // forbids. Remembering its length limits the search below to what this run sent.
    const size_t earlier = home.fake.requests().size();
    const Run run = check(settings, scenario, c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    for (const std::string& pattern : c.lines) {
      // Each pattern is looked for on its own, so neither the order of the lines nor additional
      // ones matter here.
      expectSomeLine(run.lines, pattern);
    }
    // Taken once after the run, so that the bound of the loop and the entries it reads belong to
    // the same list.
    const json requests = home.fake.requests();
    for (size_t i = earlier; i < requests.size(); ++i) {
      EXPECT_NE(requests[i]["operation"], c.unsent) << "sent " << requests[i]["target"];
    }
  }
}

// A network where the cloud's reads never answer: each read gives up after its time and one
// retry, saying what it waits for, and the run ends by itself within a minute (the runner kills
// it after 60 s, which would show as exit status -1). What no longer fits the 40 s the calls
// have is not sent at all (ServiceClientTest covers that bound).
TEST_F(CheckEndToEnd, ReadsThatNeverAnswerEndTheRunWithinAMinute) {
  json scenario = healthyScenario();
  for (const char* operation : {"GetSubnet", "GetImage", "ListImageShapeCompatibilityEntries",
                                "ListShapes", "GetBootVolume", "ListInstances"}) {
    // Longer than the 6 seconds after which the program gives up, so both tries of a read fail.
    // Two tries make 12 seconds a read, and five such reads in a row would already fill the
    // minute. That is why a bound on each read alone would not be enough and the total matters
    // too.
    scenario["operations"][operation]["default"] = {{"delay", 8}};
  }
  // The health question is delayed as well, and its failure is expected among the lines below.
  // That shows the run still reaches the ntfy check after the cloud's reads have used up their
  // time.
  scenario["operations"]["NtfyHealth"]["default"] = {{"delay", 12}};
  const Run run = check(healthySettings(), scenario);
  // 1 is the program's own verdict that something failed. A run that had to be killed would show
  // another value, so this line also proves that it ended by itself.
  EXPECT_EQ(run.exitStatus, 1) << ::testing::PrintToString(run.lines);
  for (const std::string pattern :
       {"wait Compute: GetSubnet no answer within 6 s \\(.*\\); asking once more",
        "FAIL subnet: .* -> run the check again in a few minutes; .*",
        "FAIL census: failed to list instances: .* -> run the check again in a few minutes; .*",
        "FAIL ntfy: https://ntfy\\.example\\.test: no answer: .* -> check NTFY_SERVER and the "
        "proxy"}) {
    expectSomeLine(run.lines, pattern);
  }
}

TEST_F(CheckEndToEnd, KeyFileMistakesAndTheFallbackToTheConfigurationFile) {
  // `arrange` takes no arguments because these mistakes lie in the files of the folder, while
  // settings and scenario stay the healthy ones.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<std::string> lines;  // patterns, each matched by one whole line
    int exitStatus;
  };
  const std::string path = escaped(home.dir.path());
  // In order: each case arranges the folder the one before it left.
  const Case cases[] = {
      {"a key file others may read",
       [&] { chmod((home.dir / "key.pem").c_str(), 0644); },
       {"warn key file: key\\.pem is readable by group or others \\(mode 0644\\) -> chmod 600 "
        "key\\.pem"},
       0},
      {"a key file that is not there",
       [&] { home.dir.remove("key.pem"); },
       {"FAIL key file: open key\\.pem: no such file or directory -> set "
        "OCI_PRIVATE_KEY_FILENAME to the API key's private PEM file .*"},
       1},
      {"the public half where the private key belongs",
       [&] {
         // The very key of the fixture, but its public half. The file can be read and is well
         // formed, so the check has to notice what kind of key it holds, and not merely that
         // reading it failed.
         const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
         // The mode is set explicitly after writing, here and in the rows below, because a new
         // file takes its mode from the process's umask. A file others may read would bring in the
         // mode warning of the first row.
         chmod(home.dir.write("key.pem", testing::publicKeyPem(key)).c_str(), 0600);
       },
       {"FAIL key: key\\.pem is a public key \\(-----BEGIN PUBLIC KEY-----\\); signing needs its "
        "private half; and there is no OCI configuration file \\(.*/\\.oci/config\\) to "
        "fall back on -> set OCI_PRIVATE_KEY_FILENAME to the private "
        "key of the pair .*"},
       1},
      {"an EC key",
       [&] { chmod(home.dir.write("key.pem", testing::ecPkcs8Pem()).c_str(), 0600); },
       {"FAIL key: key\\.pem is not an RSA key \\(EC, Ed25519 or DSA\\); OCI signs requests with "
        "RSA keys only; .* -> make an RSA API key: .*"},
       1},
      {"an encrypted PKCS#8 key",
       [&] {
         // Encrypts the fixture's key in the PKCS#8 form. The row after the next writes the older
         // PEM form, and the two need different commands to decrypt them, pkcs8 and rsa, which the
         // expected advice keeps apart.
         const PrivateKey key = parsePrivateKey(testing::rsaPkcs1Pem(), std::nullopt).value();
         chmod(home.dir.write("key.pem", testing::encryptedPkcs8Pem(key, std::string(kPassPhrase)))
                   .c_str(),
               0600);
       },
       {"FAIL key: key\\.pem is an encrypted PKCS#8 key .* -> write it without encryption to a new "
        "file: \\(umask 077; openssl pkcs8 -in key\\.pem -out key\\.pem\\.plain\\.pem\\), .*"},
       1},
      {"an encrypted key and no pass phrase anywhere",
       [&] {
         // This file stays in place for the two rows that follow, which change the configuration
         // file alone. A row put in between that writes key.pem would take away what they test.
         chmod(home.dir.write("key.pem", testing::rsaLegacyEncryptedPem(std::string(kPassPhrase)))
                   .c_str(),
               0600);
       },
       {"FAIL key: key\\.pem is encrypted, and \\.env has no pass phrase for it; and there is no "
        "OCI configuration file \\(.*/\\.oci/config\\) to fall back on -> write it without "
        "encryption to a new file: "
        "\\(umask 077; openssl rsa -in key\\.pem -out key\\.pem\\.plain\\.pem\\), .*"},
       1},
      {"an encrypted key with a wrong pass phrase in the configuration file",
       [&] {
         // The first row that creates a configuration file. It has to come after those expecting
         // that there is none, since nothing removes it again. The wrong pass phrase contains the
         // right one, so should it be printed, the search for the registered secret would still
         // find it.
         home.writeConfigFile(
             "[DEFAULT]\ntenancy=ocid1.tenancy.oc1..t\nuser=ocid1.user.oc1..u\n"
             "fingerprint=" +
             fingerprint + "\nregion=eu-frankfurt-1\nkey_file=" + (home.dir / "key.pem") +
             "\npass_phrase=wrong" + std::string(kPassPhrase) + "\n");
       },
       {"FAIL key: key\\.pem is encrypted, and \\.env has no pass phrase for it; the OCI "
        "configuration file gives none either: did not find a proper configuration for private "
        "key \\(" +
        path +
        "/\\.oci/config: .*private key decryption failed: incorrect pass phrase or corrupt key\\) "
        "-> .*"},
       1},
      {"an encrypted key with its pass phrase in the configuration file",
       [&] {
         // Overwrites the file with the right pass phrase. The setup now works and exits with 0,
         // but the credentials line is a warning, because the settings named a key of their own
         // that could not be used and the program had to fall back.
         home.writeConfigFile(
             "[DEFAULT]\ntenancy=ocid1.tenancy.oc1..t\nuser=ocid1.user.oc1..u\n"
             "fingerprint=" +
             fingerprint + "\nregion=eu-frankfurt-1\nkey_file=" + (home.dir / "key.pem") +
             "\npass_phrase=" + std::string(kPassPhrase) + "\n");
       },
       {"warn credentials: the settings' credentials are not usable \\(private key password is "
        "required for encrypted private keys\\); the launcher falls back to the OCI configuration "
        "file .* -> the key is encrypted and \\.env has no pass phrase: .*",
        "ok   fingerprint: " + escaped(fingerprint) + " is the key's",
        "ok   authentication: the signed ListAvailabilityDomains was accepted \\(3 domains\\)"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to run before the check and in the order of the table. Running a single row by itself
    // would start from a folder without the files the earlier rows left.
    c.arrange();
    const Run run = check(healthySettings(), healthyScenario());
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    for (const std::string& pattern : c.lines) {
      expectSomeLine(run.lines, pattern);
    }
  }
}

// The guide's recipe for instance principals: no API key in the settings, /dev/null as the key
// file, and an OCI configuration file that asks for them.
TEST_F(CheckEndToEnd, InstancePrincipalsAreCheckedWithTheInstancesOwnRegionAndToken) {
  home.writeConfigFile("[DEFAULT]\nauthentication_type=instance_principal\n");
  Settings settings = healthySettings();
  // User and fingerprint are emptied rather than erased, which is how a user who follows the
  // recipe leaves them in the file. The other settings stay, so the subnet, image and shape checks
  // run as usual with the instance's credentials.
  settings["OCI_USER_ID"] = "";
  settings["OCI_KEY_FINGERPRINT"] = "";
  settings["OCI_PRIVATE_KEY_FILENAME"] = "/dev/null";
  json scenario = healthyScenario();
  // The metadata gives the region as the short code "fra". The lines below expect the full name
  // eu-frankfurt-1 and the hosts formed from it, so the translation between the two is tested as
  // well.
  scenario["instance_principal"] = {{"tenancy", kTenancy}, {"region", "fra"}};
  const Run run = check(settings, scenario);
  EXPECT_EQ(run.exitStatus, 0) << ::testing::PrintToString(run.lines);
  // The first pattern is built at run time and is a std::string. The others are wrapped in
  // std::string because a braced list in a range-for needs elements of one type.
  for (const std::string& pattern :
       {"ok   credentials: instance principals, as the OCI configuration file " +
            escaped(home.dir.path()) + "/\\.oci/config asks",
        std::string("ok   region: eu-frankfurt-1, the instance's own, from its metadata service"),
        std::string("ok   hosts: Identity identity\\.eu-frankfurt-1\\.oci\\.oraclecloud\\.com, "
                    "Compute iaas\\.eu-frankfurt-1\\.oraclecloud\\.com, Limits "
                    "limits\\.eu-frankfurt-1\\.oraclecloud\\.com"),
        std::string(
            "ok   authentication: the signed ListAvailabilityDomains was accepted \\(3 domains\\)"),
        std::string("ok   subnet: .* is regional, allows public IPs")}) {
    expectSomeLine(run.lines, pattern);
  }
  // /dev/null only selects another source: nothing about its mode, and no chmod to follow.
  for (const std::string& line : run.lines) {
    EXPECT_FALSE(line.starts_with("warn key file") || line.find("chmod") != std::string::npos ||
                 line.starts_with("warn credentials"))
        << line;
  }
  // Signed with the security token's session key, as the launcher signs.
  int subnetReads = 0;
  // This loop has to stay before the second run below, which adds requests of its own and would
  // change the count. The requests to the metadata and token services are passed over by looking
  // at one operation that is certainly signed with the session key.
  for (const auto& r : home.fake.requests()) {
    if (r["operation"] != "GetSubnet") continue;
    ++subnetReads;
    EXPECT_TRUE(r["signature"]["key_id"].get<std::string>().starts_with("ST$"));
  }
  // Keeps the check in the loop from passing on nothing: without any subnet read its body would
  // not have run. It also shows that the subnet is read once.
  EXPECT_EQ(subnetReads, 1);

  // OCI_REGION now contradicts the instance's region. The setup still works, since the instance's
  // own region is used for the calls, so a warning and an exit status of 0 are expected.
  settings["OCI_REGION"] = "us-ashburn-1";
  const Run elsewhere = check(settings, scenario);
  EXPECT_EQ(elsewhere.exitStatus, 0);
  // The line is compared as plain text, not as a pattern, so nothing in it is escaped. The count
  // is used as a truth value: any number above zero will do.
  EXPECT_TRUE(std::ranges::count(
      elsewhere.lines,
      "warn region: OCI_REGION is us-ashburn-1, but instance principals launch in this instance's "
      "own region, eu-frankfurt-1; the notifications would name us-ashburn-1 -> set "
      "OCI_REGION=eu-frankfurt-1, or run the launcher on an instance in us-ashburn-1"))
      << ::testing::PrintToString(elsewhere.lines);
}

TEST_F(CheckEndToEnd, AConfigurationFileChosenOnPurposeIsNamedAsTheSource) {
  // The same key file as the settings name, but with the user and the fingerprint given here. With
  // these two emptied in the settings, the file is the one place that holds a complete set of
  // credentials.
  home.writeConfigFile(
      "[DEFAULT]\ntenancy=ocid1.tenancy.oc1..t\nuser=ocid1.user.oc1..u\n"
      "fingerprint=" +
      fingerprint + "\nregion=eu-frankfurt-1\nkey_file=" + (home.dir / "key.pem") + "\n");
  Settings settings = healthySettings();
  // Emptying both tells the check that the configuration file is meant to be the source, and so
  // the line is "ok" and names the two settings. In the key file test they are filled in but
  // unusable, and the same fallback is a warning there.
  settings["OCI_USER_ID"] = "";
  settings["OCI_KEY_FINGERPRINT"] = "";
  const Run run = check(settings, healthyScenario());
  EXPECT_EQ(run.exitStatus, 0) << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(std::ranges::count(run.lines, "ok   credentials: from the OCI configuration file " +
                                                home.dir.path() +
                                                "/.oci/config (OCI_USER_ID and "
                                                "OCI_KEY_FINGERPRINT are empty)"))
      << ::testing::PrintToString(run.lines);
  // The fallback warning begins differently from the line above, so its absence needs a check of
  // its own.
  EXPECT_TRUE(std::ranges::none_of(
      run.lines, [](const std::string& line) { return line.starts_with("warn credentials"); }));
}

TEST_F(CheckEndToEnd, SettingsThatDoNotLoadStopEveryOtherCheck) {
  Settings settings = healthySettings();
  // A word where a number belongs makes loading itself fail, before there is a configuration to
  // check. The user's other settings are fine, so a single line is expected and no check after it.
  settings["OCI_OCPUS"] = "four";
  const Run run = check(settings, healthyScenario());
  EXPECT_EQ(run.exitStatus, 1);
  expectLines(run.lines,
              {"FAIL settings: Error loading config: env: .*\"OCPUS\".* -> fix OCI_OCPUS \\(a "
               "number such as 2 or 0\\.5\\) in \\.env in this folder; every setting is "
               "described in /usr/share/doc/oci-launcher/env\\.example"});
  // An absolute check is possible because this is the test's first run. It shows that the program
  // stops before it contacts anything, not just that it prints nothing more.
  EXPECT_TRUE(home.fake.requests().empty());
}

// Server texts and settings can carry characters that hide a line or show text in another order
// than it was written; every line shows them escaped.
TEST_F(CheckEndToEnd, TerminalControlsInServerTextsAndSettingsAreShownEscaped) {
  // The delete character, the Unicode line and paragraph separators, and the controls that change
  // the direction of text. The first can erase on a terminal, the next two may break a line, and
  // the rest can make text appear in another order than it is stored.
  const std::string controls =
      "\x7f\u2028\u2029\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069";
  // The visible form wanted in place of each: a backslash and the character's code in lower case.
  // It passes through escaped() because the backslashes are meant literally in the patterns below.
  const std::string shown =
      escaped("\\x7f\\u2028\\u2029\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069");
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::string line;  // a pattern one whole line matches
  };
  const Case cases[] = {
      {"a service's error message",
       [&](Settings&, json& c) {
         // Holds a newline as well, and the two are treated differently: it becomes a space, as in
         // other service messages, while the controls are written out by their codes.
         c["operations"]["ListInstances"]["default"] = {
             {"status", 400}, {"code", "InvalidParameter"}, {"message", "first\n" + controls}};
       },
       "FAIL census: failed to list instances: Compute answered 400 InvalidParameter: first " +
           shown + " -> run the check again in a few minutes; .*"},
      {"an instance's display name",
       [&](Settings&, json& c) {
         // One running instance of the configured shape reaches the maximum of one, which is what
         // makes the census print its name.
         c["instances"] = {{{"id", "ocid1.instance.oc1..w"},
                            {"displayName", "web" + controls},
                            {"shape", kShape},
                            {"lifecycleState", "RUNNING"}}};
       },
       "FAIL census: 1 instance\\(s\\) of VM\\.Standard\\.A1\\.Flex count against "
       "OCI_MAX_INSTANCES=1: web" +
           shown + " \\(RUNNING\\); the launcher would stop before launching -> .*"},
      {"an image's display name",
       [&](Settings&, json& c) {
         // The one row whose line is "ok": a strange name is no mistake. It is shown escaped, and
         // the run exits with 0.
         c["images"][std::string(kImage)]["displayName"] = "Ubuntu" + controls;
       },
       "ok   image: Ubuntu" + shown + " \\(Canonical Ubuntu 22\\.04\\)"},
      {"a setting", [&](Settings& s, json&) { s["OCI_SHAPE"] = std::string(kShape) + controls; },
       "FAIL shape: OCI_SHAPE=VM\\.Standard\\.A1\\.Flex" + shown +
           " is not one of the 3 shapes ListShapes lists for the tenancy -> .*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the runner directly instead of check(), because the raw standard error is needed below
    // and check() hands back nothing but lines. Settings and scenario are put in place first, and
    // the row then changes them there.
    home.settings = healthySettings();
    home.scenario = healthyScenario();
    c.setup(home.settings, home.scenario);
    const auto result = home.run();
    // The exit status follows from the line expected: a failure anywhere gives 1, and the row with
    // an "ok" line has nothing else wrong with it.
    EXPECT_EQ(result.exitStatus, c.line.starts_with("ok") ? 0 : 1);
    expectSomeLine(result.logLines(), c.line);
    for (const std::string_view raw :
         {"\x7f", "\u2028", "\u2029", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066",
          "\u2067", "\u2068", "\u2069"}) {
      // Searches the complete output for the bytes of each character and not just the expected
      // line, so an unescaped one in another line is found too.
      EXPECT_EQ(result.standardError.find(raw), std::string::npos) << result.standardError;
    }
  }
}

// No launch can send an infinite or NaN size; a number too large for an integer is shown as it
// reads.
TEST_F(CheckEndToEnd, SizesThatAreNoFiniteNumberFailAndHugeOnesAreShownAsTheyRead) {
  // Written for OCI_OCPUS, whose name it contains. The row about memory spells out its own advice
  // for that reason.
  const std::string advice =
      " -> set OCI_OCPUS to a number such as 2 or 0\\.5; every setting is described in "
      "/usr/share/doc/oci-launcher/env\\.example";
  // The lines are compared with expectLines(), so they are the complete output: bad sizes are
  // reported and nothing is checked after them.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::vector<std::string> lines;  // every line of the run, with no cloud call for settings
  };
  const Case cases[] = {
      {"infinite OCPUs",
       [](Settings& s, json&) { s["OCI_OCPUS"] = "inf"; },
       {"FAIL settings: OCI_OCPUS=inf is no finite number: every launch would fail with "
        "\"json: unsupported value: \\+Inf\"" +
        advice}},
      {"minus infinite OCPUs and NaN memory, each its own line",
       [](Settings& s, json&) {
         // Two bad values in one setup. The program has to report both in one run, in this order,
         // and not stop at the first, so the user can correct them together.
         s["OCI_OCPUS"] = "-inf";
         s["OCI_MEMORY_IN_GBS"] = "nan";
       },
       {"FAIL settings: OCI_OCPUS=-inf is no finite number: every launch would fail with "
        "\"json: unsupported value: -Inf\"" +
            advice,
        "FAIL settings: OCI_MEMORY_IN_GBS=nan is no finite number: every launch would fail with "
        "\"json: unsupported value: NaN\" -> set OCI_MEMORY_IN_GBS to a number such as 2 or "
        "0\\.5; every setting is described in /usr/share/doc/oci-launcher/env\\.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    c.setup(settings, scenario);
    // The rows share one request log, so "nothing was sent" is checked as a length that has not
    // changed.
    const size_t earlier = home.fake.requests().size();
    const Run run = check(settings, scenario);
    EXPECT_EQ(run.exitStatus, 1);
    expectLines(run.lines, c.lines);
    EXPECT_EQ(home.fake.requests().size(), earlier);
  }
  // Sizes the settings and the service give beyond any integer, shown as they read.
  struct Shown {
    // Unlike the rows above, these values are finite and load normally. The comparison takes place
    // in the shape check, after the cloud was asked, so one line among many is looked for.
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::string line;  // the whole shape line
  };
  const Shown shown[] = {
      {"1e30 OCPUs", [](Settings& s, json&) { s["OCI_OCPUS"] = "1e30"; },
       "FAIL shape: OCI_OCPUS=1e\\+30 is outside 1 to 4 for VM\\.Standard\\.A1\\.Flex with this "
       "image -> set OCI_OCPUS=4"},
      {"an image's OCPU bounds of 1e300",
       [](Settings&, json& c) {
         // The valid range is where the image's and the shape's own ranges overlap: the larger
         // minimum and the smaller maximum. With 1e300 from the image and 80 from the shape it
         // reads "1e+300 to 80", which nothing can satisfy. The advice takes the lower end, as 4
         // lies below it.
         c["image_shapes"][std::string(kImage)][0]["ocpuConstraints"] = {{"min", 1e300},
                                                                         {"max", 1e300}};
       },
       "FAIL shape: OCI_OCPUS=4 is outside 1e\\+300 to 80 for VM\\.Standard\\.A1\\.Flex with this "
       "image -> set OCI_OCPUS=1e\\+300"},
      {"an image's memory bounds of 1e300",
       [](Settings&, json& c) {
         // The same for memory, where the shape's own upper bound is 512 GB, so the range reads
         // "1e+300 to 512 GB".
         c["image_shapes"][std::string(kImage)][0]["memoryConstraints"] = {{"minInGBs", 1e300},
                                                                           {"maxInGBs", 1e300}};
       },
       "FAIL shape: OCI_MEMORY_IN_GBS=24 is outside 1e\\+300 to 512 GB for "
       "VM\\.Standard\\.A1\\.Flex with this image -> set OCI_MEMORY_IN_GBS=1e\\+300"},
  };
  for (const Shown& c : shown) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    c.setup(settings, scenario);
    const Run run = check(settings, scenario);
    EXPECT_EQ(run.exitStatus, 1);
    expectSomeLine(run.lines, c.line);
  }
}

TEST_F(CheckEndToEnd, AWrongCommandLineExitsWithTwoAndChecksNothing) {
  // Calls the runner without settings or a scenario, since a wrong argument has to be refused
  // before either is used. The message comes first and the usage after it, and the status is 2,
  // apart from the 1 of a failed check.
  const auto result = home.run({"--launch"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(
      result.standardError.starts_with("oci-launcher-check: unknown argument \"--launch\"\n"
                                       "Usage: oci-launcher-check [--notify] [-t MINUTES]\n"))
      << result.standardError;
  // Asking for help is no mistake: the same usage text, but without a message before it and with
  // status 0.
  const auto help = home.run({"-h"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(
      help.standardError.starts_with("Usage: oci-launcher-check [--notify] [-t MINUTES]\n"));
}

// -t: the requests a day of that period with these settings (one domain named, so no listing),
// a warning below five minutes unless the launcher backs off when throttled; without -t
// nothing (the healthy setup's lines above).
TEST_F(CheckEndToEnd, MinutesGiveTheRequestRateAndAWarningWhenTooFrequent) {
  // The explanation behind both numbers of the range. It is kept apart because it ends the line of
  // the calm runs, while in the warning more text follows.
  const std::string each =
      " \\(each: at least one census request per page, one launch per domain tried at most "
      "\\(domains tried: 1\\)\\)";
  const std::string warning =
      "; users report suspended accounts after weeks of attempts every one to ten minutes, "
      "and throttling below about 20 s between calls -> set -t to 5 or more, or "
      "OCI_BACKOFF_WHEN_THROTTLED=true";
  // A day has 1440 minutes, so a period of 3 gives 480 attempts. Each takes at least one census
  // request, and at most one launch for the single domain tried, hence 480 to 960 requests. The
  // run is healthy otherwise, and the warning leaves the exit status at 0.
  const Run frequent = check(healthySettings(), healthyScenario(), {"-t", "3"});
  EXPECT_EQ(frequent.exitStatus, 0);
  expectSomeLine(
      frequent.lines,
      "warn request rate: -t 3: 480 attempts a day, at least 480 to 960 requests" + each + warning);
  // A period of 10 gives 144 attempts and 144 to 288 requests. The three runs also write the flag
  // in three ways, with a space, with two hyphens and with an equals sign, and all have to be
  // understood.
  const Run calm = check(healthySettings(), healthyScenario(), {"--t=10"});
  expectSomeLine(
      calm.lines,
      "ok   request rate: -t 10: 144 attempts a day, at least 144 to 288 requests" + each);
  // The same three minutes that brought the warning above. The numbers stay as they were; the
  // change is that the launcher backs off by itself, so the line is "ok" and ends without the
  // advice.
  Settings backingOff = healthySettings();
  backingOff["OCI_BACKOFF_WHEN_THROTTLED"] = "true";
  const Run careful = check(backingOff, healthyScenario(), {"-t=3"});
  expectSomeLine(
      careful.lines,
      "ok   request rate: -t 3: 480 attempts a day, at least 480 to 960 requests" + each);

  // A number with a unit is refused as a whole rather than read as 3, so a user who means
  // something else by it does not get a rate for the wrong period.
  const auto wrong = home.run({"-t", "3m"});
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_TRUE(wrong.standardError.starts_with(
      "oci-launcher-check: invalid value \"3m\" for flag -t: parse error\nUsage:"))
      << wrong.standardError;
}

// The shape as ListShapes describes it, for the tenancy and for each domain the launcher tries:
// its name exactly, a flexible shape's ranges (per OCPU too, narrowed by the image's), a fixed
// shape's one size, and the domains that offer it.
TEST_F(CheckEndToEnd, ShapeMistakesAreJudgedByTheShapesOwnRangesAndDomains) {
  // VM.Standard.A1.Flex with OCI's ranges, offered in `domains` only.
  const auto ampereOfferedIn = [](const json& domains) {
    // Replaces the whole list ListShapes gives, so no other shape is offered in that scenario. The
    // domains are passed in because they are what the last two rows vary; the ranges stay as the
    // other rows expect them.
    return json::array(
        {{{"shape", kShape},
          {"isFlexible", true},
          {"ocpuOptions", {{"min", 1}, {"max", 80}}},
          {"memoryOptions",
           {{"minInGBs", 1}, {"maxInGBs", 512}, {"minPerOcpuInGBs", 1}, {"maxPerOcpuInGBs", 64}}},
          {"domains", domains}}});
  };
  // Two changes that belong together: with the setting alone, the run would fail because the image
  // does not list the shape. The sizes are left at 4 OCPUs and 24 GB, so used by itself this is
  // already the row about a fixed shape asked for another size.
  const auto microOnTheImage = [](Settings& s, json& c) {
    s["OCI_SHAPE"] = "VM.Standard.E2.1.Micro";
    c["image_shapes"][std::string(kImage)].push_back({{"shape", "VM.Standard.E2.1.Micro"}});
  };
  const std::string domain = "Fake:EU-FRANKFURT-1-AD-";
  // Expects one line, and the loop also checks that no second shape line gives advice that might
  // contradict it.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::string line;  // a pattern one whole line matches, the run's only warn or FAIL shape line
    int exitStatus;
  };
  // Where a size is out of range, the advice has to be valid in all respects, not just the one
  // complained about. With 4 OCPUs, 0.5 GB is below the range's lower end of 1 GB, but the advice
  // is 4 GB, since the shape needs at least 1 GB per OCPU and 1 GB would fail the next run.
  const Case cases[] = {
      {"one OCPU with 200 GB, on an image without bounds of its own",
       [](Settings& s, json& c) {
         // 200 GB on 1 OCPU is 200 GB per OCPU, above the 64 allowed, so the advice is 1 times 64.
         // The image's entry is replaced by one without bounds; otherwise its maximum of 24 GB
         // would be exceeded first and the rule per OCPU would not show.
         s["OCI_OCPUS"] = "1";
         s["OCI_MEMORY_IN_GBS"] = "200";
         c["image_shapes"][std::string(kImage)][0] = {{"shape", kShape}};
       },
       "FAIL shape: OCI_MEMORY_IN_GBS=200 with OCI_OCPUS=1 is 200 GB per OCPU, outside 1 to 64 GB "
       "per OCPU for VM\\.Standard\\.A1\\.Flex -> set OCI_MEMORY_IN_GBS=64",
       1},
      {"four OCPUs with 2 GB", [](Settings& s, json&) { s["OCI_MEMORY_IN_GBS"] = "2"; },
       "FAIL shape: OCI_MEMORY_IN_GBS=2 with OCI_OCPUS=4 is 0\\.5 GB per OCPU, outside 1 to 64 GB "
       "per OCPU for VM\\.Standard\\.A1\\.Flex -> set OCI_MEMORY_IN_GBS=4",
       1},
      {"more OCPUs than the shape allows with the image",
       [](Settings& s, json&) { s["OCI_OCPUS"] = "8"; },
       "FAIL shape: OCI_OCPUS=8 is outside 1 to 4 for VM\\.Standard\\.A1\\.Flex with this image "
       "-> set OCI_OCPUS=4",
       1},
      {"less memory than the shape allows with the image",
       [](Settings& s, json&) { s["OCI_MEMORY_IN_GBS"] = "0.5"; },
       "FAIL shape: OCI_MEMORY_IN_GBS=0\\.5 is outside 1 to 24 GB for VM\\.Standard\\.A1\\.Flex "
       "with this image -> set OCI_MEMORY_IN_GBS=4",
       1},
      {"from a boot volume, more memory than the shape has",
       [](Settings& s, json&) {
         // With a boot volume the image's bounds do not apply, so the range ends at the shape's
         // 512 GB instead of 24. The advice is 256 and not 512, because 4 OCPUs take at most 64 GB
         // each.
         s["OCI_BOOT_VOLUME_ID"] = std::string(kVolume);
         s["OCI_MEMORY_IN_GBS"] = "600";
       },
       "FAIL shape: OCI_MEMORY_IN_GBS=600 is outside 1 to 512 GB for VM\\.Standard\\.A1\\.Flex -> "
       "set OCI_MEMORY_IN_GBS=256",
       1},
      {"a fixed shape asked for another size", microOnTheImage,
       "warn shape: VM\\.Standard\\.E2\\.1\\.Micro is a fixed shape of 1 OCPU and 1 GB, but the "
       "launcher asks for OCI_OCPUS=4 and OCI_MEMORY_IN_GBS=24 with every launch -> set "
       "OCI_OCPUS=1 and OCI_MEMORY_IN_GBS=1",
       0},
      {"a fixed shape at its own size",
       [&](Settings& s, json& c) {
         // Calls the helper for the shape and then sets the one size it has. Together with the row
         // before, this shows that the warning is about the difference in size and not about fixed
         // shapes as such.
         microOnTheImage(s, c);
         s["OCI_OCPUS"] = "1";
         s["OCI_MEMORY_IN_GBS"] = "1";
       },
       "ok   shape: VM\\.Standard\\.E2\\.1\\.Micro suits the image; a fixed shape of 1 OCPU and 1 "
       "GB; every domain tried offers it",
       0},
      {"the shape's name in another letter case",
       [](Settings& s, json&) { s["OCI_SHAPE"] = "VM.Standard.A1.flex"; },
       "FAIL shape: OCI_SHAPE=VM\\.Standard\\.A1\\.flex is not one of the 3 shapes ListShapes "
       "lists for the tenancy -> set OCI_SHAPE=VM\\.Standard\\.A1\\.Flex: did you mean "
       "VM\\.Standard\\.A1\\.Flex\\? \\(letter case matters\\)",
       1},
      {"a shape the tenancy may not launch",
       [](Settings& s, json&) { s["OCI_SHAPE"] = "VM.Standard.A2.Flex"; },
       "FAIL shape: OCI_SHAPE=VM\\.Standard\\.A2\\.Flex is not one of the 3 shapes ListShapes "
       "lists for the tenancy -> set OCI_SHAPE to one ListShapes lists: did you mean "
       "VM\\.Standard\\.A1\\.Flex\\?",
       1},
      {"a shape one of the domains walked lacks",
       [&](Settings& s, json& c) {
         // With no domain named, the launcher goes through those of the tenancy. The shape is
         // missing in the second of the three, so an attempt would end there and not reach the
         // third; the advice lists the two that offer it, in order.
         s.erase("OCI_AVAILABILITY_DOMAIN");
         c["shapes"] = ampereOfferedIn(json::array({kDomain1, "Fake:EU-FRANKFURT-1-AD-3"}));
       },
       "warn shape: ListShapes lists VM\\.Standard\\.A1\\.Flex in " + domain + "1, " + domain +
           "3 but not in " + domain +
           "2: a launch there ends the attempt with an error, and no "
           "domain after it is tried -> set OCI_AVAILABILITY_DOMAIN=" +
           domain + "1," + domain + "3",
       0},
      {"a shape no tried domain offers",
       [&](Settings&, json& c) { c["shapes"] = ampereOfferedIn(json::array({kDomain2})); },
       "FAIL shape: ListShapes lists VM\\.Standard\\.A1\\.Flex in none of the domains the launcher "
       "tries \\(" +
           domain +
           "1\\): every launch ends the attempt with an error -> set "
           "OCI_AVAILABILITY_DOMAIN=" +
           domain + "2",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    c.setup(settings, scenario);
    const Run run = check(settings, scenario);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    expectSomeLine(run.lines, c.line);
    // One warn or FAIL line names the mistake, and no other shape line adds advice.
    const auto problems = std::ranges::count_if(run.lines, [](const std::string& line) {
      // Matches the start of the line, so "ok" lines about the shape and lines that mention it
      // elsewhere are not counted.
      return line.starts_with("warn shape: ") || line.starts_with("FAIL shape: ");
    });
    // A row that expects an "ok" line must have no problem line at all, the others exactly one. A
    // second one would mean that two rules judged the same mistake.
    EXPECT_EQ(problems, c.line.starts_with("ok") ? 0 : 1) << ::testing::PrintToString(run.lines);
  }
}

// With OCI_ALWAYS_FREE_ONLY, 4 OCPUs and 24 GB (the allowance before June 2026) fail on their
// own, and the census shows what already uses the allowance and whether the launch fits beside
// it.
TEST_F(CheckEndToEnd, TheAlwaysFreeGuardIsJudgedAsTheLauncherWillJudgeIt) {
  Settings settings = healthySettings();
  settings["OCI_ALWAYS_FREE_ONLY"] = "true";
  // The maximum is raised to 2 because one instance is running already. With the healthy maximum
  // of one the census would fail by itself and hide whether the guard judges correctly.
  settings["OCI_MAX_INSTANCES"] = "2";
  json scenario = healthyScenario();
  // The size matters here, unlike in the census rows: 1 OCPU and 6 GB are what this instance takes
  // from the allowance of 2 OCPUs and 12 GB.
  scenario["instances"] = {{{"id", "ocid1.instance.oc1..w"},
                            {"displayName", "web"},
                            {"shape", "VM.Standard.A1.Flex"},
                            {"lifecycleState", "RUNNING"},
                            {"shapeConfig", {{"ocpus", 1}, {"memoryInGBs", 6}}}}};
  // Asks for 4 OCPUs and 24 GB, which is above the allowance even with nothing else running. Two
  // separate lines are expected: the failure, which is about the settings alone, and the warning,
  // which is about what is in use.
  const Run old = check(settings, scenario);
  EXPECT_EQ(old.exitStatus, 1);
  expectSomeLine(old.lines,
                 escaped("FAIL always free: OCI_OCPUS=4 and OCI_MEMORY_IN_GBS=24 alone pass the A1 "
                         "allowance of 2 OCPUs and 12 GB -> set OCI_OCPUS=2 and "
                         "OCI_MEMORY_IN_GBS=12 or less (or OCI_ALWAYS_FREE_A1_OCPUS and "
                         "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS, if your account's allowance really is "
                         "larger)"));
  expectSomeLine(old.lines,
                 escaped("warn always free: 1 of 2 A1 OCPUs and 6 of 12 GB in use by [web]; the "
                         "launcher would withhold its launch -> terminate or shrink one of them, "
                         "or launch a smaller size"));

  // Half of the allowance. With the running instance it makes 1 + 1 = 2 OCPUs and 6 + 6 = 12 GB,
  // exactly the allowance, so the run also shows that reaching it is allowed and that only
  // exceeding it is not.
  settings["OCI_OCPUS"] = "1";
  settings["OCI_MEMORY_IN_GBS"] = "6";
  const Run fitting = check(settings, scenario);
  EXPECT_EQ(fitting.exitStatus, 0) << ::testing::PrintToString(fitting.lines);
  expectSomeLine(fitting.lines,
                 escaped("ok   always free: 1 of 2 A1 OCPUs and 6 of 12 GB in use by [web]; the "
                         "launcher would launch (other volumes are not seen)"));

  // The small size is kept, so the shape alone is what fails here.
  settings["OCI_SHAPE"] = "VM.Standard.E4.Flex";
  const Run paid = check(settings, scenario);
  EXPECT_EQ(paid.exitStatus, 1);
  expectSomeLine(paid.lines,
                 escaped("FAIL always free: VM.Standard.E4.Flex is not an Always Free shape -> set "
                         "OCI_SHAPE=VM.Standard.A1.Flex (2 OCPUs and 12 GB in all) or "
                         "VM.Standard.E2.1.Micro (2 instances), or turn OCI_ALWAYS_FREE_ONLY off"));
}

// The service limits a launch counts against, read before any launch: a size they have no room
// for in any domain tried is a FAIL naming the limit (the launcher's LimitExceeded), some domains
// without room a warning, and a limit that cannot be read a warning that stops nothing.
TEST_F(CheckEndToEnd, ServiceLimitsWithoutRoomForTheSizeAreNamedBeforeAnyLaunch) {
  const std::string domain = "Fake:EU-FRANKFURT-1-AD-";
  // Two rows fail to read the same limit for different reasons. The reason is filled in at "%s" by
  // format(), and the result is then used as a pattern, so it may itself contain one.
  const std::string unreadable =
      "warn limits: the limits could not be read: GetResourceAvailability of "
      "standard-a1-core-count in " +
      domain + "1: %s -> a launch may still end in LimitExceeded; .*";
  // The lines are the complete set of limits lines in their order, so a row also says that nothing
  // further is reported about limits.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::vector<std::string> lines;  // patterns of the run's limits lines, in order
    int exitStatus;
  };
  const Case cases[] = {
      {"no core left in any domain, used by an instance the census counts",
       [](Settings& s, json& c) {
         // Raised to 2 so that the running instance does not already fail the census. The failure
         // has to come from the limit: 0 cores available, 4 asked for. The second line then ties
         // the census to it and names the instance that uses them.
         s["OCI_MAX_INSTANCES"] = "2";
         c["instances"] = {
             {{"shape", kShape}, {"lifecycleState", "RUNNING"}, {"displayName", "first"}}};
         c["limits"]["standard-a1-core-count"] = {{"used", 4}, {"available", 0}};
       },
       {"FAIL limits: the launch would end in LimitExceeded: standard-a1-core-count has 0 "
        "available in every domain; a launch asks for 4 OCPUs -> free what uses it, .*",
        "ok   limits: the census counts 1 instance\\(s\\) of VM\\.Standard\\.A1\\.Flex using "
        "them: first \\(RUNNING\\)"},
       1},
      {"memory left in one of the domains tried",
       [&](Settings& s, json& c) {
         // The general figure is 24 GB, with an exception of 12 for the first domain. 12 is less
         // than the 24 asked for, so a launch there would fail, while the second domain has just
         // enough. One usable domain makes it a warning, and the advice names that domain.
         s["OCI_AVAILABILITY_DOMAIN"] = domain + "1," + domain + "2";
         c["limits"]["standard-a1-memory-count"] = {
             {"available", 24}, {"domains", {{domain + "1", {{"available", 12}}}}}};
       },
       {"warn limits: a launch in " + domain +
            "1 \\(standard-a1-memory-count: 12 available of the 24 GB asked for\\) would end in "
            "LimitExceeded: the attempt ends there, and no domain after it is tried -> set "
            "OCI_AVAILABILITY_DOMAIN=" +
            domain + "2",
        "ok   limits: the census counts 0 instance\\(s\\) of VM\\.Standard\\.A1\\.Flex using "
        "them"},
       0},
      {"exactly the size left",
       [](Settings&, json& c) {
         // 4 cores available for the 4 asked for: exactly enough counts as room. A comparison that
         // demanded more than the size would fail here.
         c["limits"]["standard-a1-core-regional-count"] = {{"used", 0}, {"available", 4}};
       },
       {"ok   limits: every domain tried has room for 4 OCPUs and 24 GB .*"},
       0},
      {"a limit without availability data",
       [](Settings&, json& c) {
         // Just this one limit answers 404. The whole finding becomes a warning and the exit
         // status stays 0, because a limit that cannot be read says nothing about whether a launch
         // would succeed.
         c["operations"]["GetResourceAvailability"]["by_limit"]["standard-a1-core-count"] = {
             {"default",
              {{"status", 404}, {"code", "NotAuthorizedOrNotFound"}, {"message", "no data"}}}};
       },
       {format(unreadable, {"404 NotAuthorizedOrNotFound: no data"})},
       0},
      {"a huge answer",
       [](Settings&, json& c) {
         // Each availability answer has a body of 8 << 20, that is 8,388,608. The reason is left
         // open in the pattern; what counts is that the program gives up on the answer and ends
         // with a warning.
         c["operations"]["GetResourceAvailability"]["default"] = {{"huge_body", 8 << 20},
                                                                  {"huge_shape", "objects"}};
       },
       {format(unreadable, {".+"})},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    json scenario = healthyScenario();
    c.setup(settings, scenario);
    const Run run = check(settings, scenario);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    Lines limits;
    std::ranges::copy_if(run.lines, std::back_inserter(limits), [](const std::string& line) {
      // The status takes four characters, padded for "ok", and then a space and the name follow.
      // The comparison respects letter case, so the line of the Limits host is not picked up.
      // substr() throws for a line shorter than four characters, so this relies on each line
      // beginning with a status.
      return line.substr(4).starts_with(" limits: ");
    });
    expectLines(limits, c.lines);
  }
}

// The capacity report of each domain tried, one line each, never a failure: the launcher does not
// need it. A domain without the hardware names those whose report says they have it, the
// region's other domains when no domain tried does.
TEST_F(CheckEndToEnd, EachDomainTriedShowsItsCapacityReport) {
  const std::string domain3 = "Fake:EU-FRANKFURT-1-AD-3";
  const std::string size = "VM\\.Standard\\.A1\\.Flex with 4 OCPUs and 24 GB";
  const std::string full =
      "warn capacity: Fake:EU-FRANKFURT-1-AD-1: OUT_OF_HOST_CAPACITY for " + size +
      " now -> nothing to fix: this is why the launcher waits; it launches there once OCI has room";
  // Used by two rows with the same advice for different reasons. In the first, AD-1 and AD-3 are
  // tried and have the hardware; in the second, neither is tried, and the check has to look
  // through the region's other domains. AD-1 is listed although it is full, since being full means
  // that it has the hardware.
  const std::string noHardware =
      "warn capacity: Fake:EU-FRANKFURT-1-AD-2: HARDWARE_NOT_SUPPORTED: the domain has no hosts "
      "for VM\\.Standard\\.A1\\.Flex, and a launch there ends the attempt with an error -> set "
      "OCI_AVAILABILITY_DOMAIN=Fake:EU-FRANKFURT-1-AD-1,Fake:EU-FRANKFURT-1-AD-3";
  const std::string available =
      "ok   capacity: Fake:EU-FRANKFURT-1-AD-3: AVAILABLE for " + size + " now \\(room for 1\\)";
  // `domains` goes into the setting as written, so its order decides the order of the lines.
  // `reportRefused` applies to the operation as a whole, whichever domain is asked about.
  struct Case {
    std::string name;
    std::string domains;
    bool reportRefused;
    std::vector<std::string> lines;  // the capacity lines, in order
  };
  const Case cases[] = {
      {"each status",
       std::string(kDomain1) + "," + std::string(kDomain2) + "," + domain3,
       false,
       {full, noHardware, available}},
      {"no tried domain has the hardware: the others named",
       std::string(kDomain2),
       false,
       {noHardware}},
      {"a refused report",
       std::string(kDomain1),
       true,
       {"warn capacity: Fake:EU-FRANKFURT-1-AD-1: failed to create a capacity report: Compute "
        "answered 404 NotAuthorizedOrNotFound: Authorization failed or requested resource not "
        "found\\. -> nothing to fix for launching: without a clear report the launcher launches "
        "there as usual; run the check again in a few minutes to see the domain's capacity"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = healthySettings();
    settings["OCI_AVAILABILITY_DOMAIN"] = c.domains;
    // The capacity report has nothing to do with notifications, so they are switched off here and
    // cannot affect the exit status.
    settings["NTFY_ENABLED"] = "false";
    json scenario = healthyScenario();
    // Set alike for each row, so that the domains tried are what makes the difference. AD-3 gets
    // no entry and is expected to be available, which makes three domains show three outcomes.
    scenario["capacity"][std::string(kDomain1)] = {{"status", "OUT_OF_HOST_CAPACITY"}};
    scenario["capacity"][std::string(kDomain2)] = {{"status", "HARDWARE_NOT_SUPPORTED"}};
    if (c.reportRefused) {
      scenario["operations"]["CreateComputeCapacityReport"]["default"] = {
          {"status", 404},
          {"code", "NotAuthorizedOrNotFound"},
          {"message", "Authorization failed or requested resource not found."}};
    }
    const Run run = check(settings, scenario);
    // Zero for each row, also for the refused report and the domain without hardware: they are
    // warnings.
    EXPECT_EQ(run.exitStatus, 0) << ::testing::PrintToString(run.lines);
    Lines capacity;
    // Requires the name directly after the four characters of the status. Text further along that
    // mentions capacity gives another position, and a line without it gives npos, so neither is
    // taken.
    std::ranges::copy_if(run.lines, std::back_inserter(capacity),
                         [](const std::string& line) { return line.find(" capacity: ") == 4; });
    expectLines(capacity, c.lines);
  }
}

// The chat channels beside ntfy: each configured one read as far as it has a read-only call,
// the test message of --notify sent through each, and no token or webhook URL in any line.
class CheckChannelsEndToEnd : public CheckEndToEnd {
 protected:
  // The channel tokens are part of longer strings: the bot token has a number before its secret
  // part, and the webhook addresses end in theirs. SetUp() registers the parts on their own, so
  // the texts there and here have to stay in step.
  static constexpr std::string_view kBotToken = "123456789:fake-telegram-token";
  static constexpr std::string_view kDiscordUrl =
      "https://discord.com/api/webhooks/111111111111111111/fake-discord-token";
  static constexpr std::string_view kSlackUrl =
      "https://hooks.slack.com/services/TFAKE0000/BFAKE0000/fakeslacksecret";

  void SetUp() override {
    // Has to come first: it prepares the key, the options and the proxy that healthySettings() and
    // each run depend on. Without it the fingerprint would be empty and the runs would fail for
    // reasons that have nothing to do with channels.
    CheckEndToEnd::SetUp();
    home.secrets.add("Telegram bot token", std::string(kBotToken));
    // Registered besides the whole token, because a line that drops the number before the colon
    // but prints the rest would not contain the whole token and would go unnoticed.
    home.secrets.add("Telegram token's secret part", "fake-telegram-token");
    home.secrets.add("Discord webhook token", "fake-discord-token");
    home.secrets.add("Slack webhook secret", "fakeslacksecret");
    // Belongs to the row with a refused token. That token is wrong, but a user may have pasted a
    // real one with a slip in it, so it must not be shown either.
    home.secrets.add("refused bot token", "wrong-token-secret");
  }

  // Every channel on, with the fake's own token, chat and webhooks.
  Settings channelSettings() const {
    // Adds the channels to the healthy settings, so ntfy stays on and its lines come before those
    // of the channels.
    Settings settings = healthySettings();
    settings["TELEGRAM_BOT_TOKEN"] = std::string(kBotToken);
    settings["TELEGRAM_CHAT_ID"] = "987654321";
    settings["DISCORD_WEBHOOK_URL"] = std::string(kDiscordUrl);
    settings["SLACK_WEBHOOK_URL"] = std::string(kSlackUrl);
    return settings;
  }

  // Counts over the runs of the test so far. The healthy channel test makes use of that: a count
  // that is still 1 after the second run shows that this run sent nothing.
  int requestsOf(std::string_view operation) const {
    return static_cast<int>(std::ranges::count_if(
        home.fake.requests(), [&](const json& r) { return r["operation"] == operation; }));
  }
};

// The lines of the notification checks, from ntfy's on.
Lines channelLines(const Lines& lines) {
  // Finds the first line named ntfy, whatever its status, and the result runs from there to the
  // end. If there is no such line, the range is empty and the comparison that follows fails on the
  // number of lines. As with the other filters, a line needs at least four characters.
  const auto first = std::ranges::find_if(
      lines, [](const std::string& line) { return line.substr(4).starts_with(" ntfy: "); });
  return Lines(first, lines.end());
}

// These texts are patterns, with dots and brackets escaped, and are shared by the channel tests.
// In a plain comparison they would not match the line itself.
const std::string kSentToNtfy =
    "ok   test notification: sent to topic launches at https://ntfy\\.example\\.test/launches; "
    "it should show on your phone now";
const std::string kNtfyHealthy =
    "ok   ntfy: https://ntfy\\.example\\.test is healthy \\(answered in [0-9]+ ms\\)";
const std::string kBotFound = "ok   telegram: the token is the bot's Fake Bot @fake_bot";
const std::string kChatFound =
    "ok   telegram chat: the bot finds the chat Fake @fake_user \\(private\\)";
// The address is shown up to the fixed part and then "<hidden>", which stands for both the
// webhook's number and its token, as the two together are what lets someone post.
const std::string kWebhookFound =
    "ok   discord: the webhook \"Fake Webhook\" exists \\(https://discord\\.com/api/webhooks/"
    "<hidden>\\)";
const std::string kSlackSet =
    "ok   slack: https://hooks\\.slack\\.com/<hidden> is set; such a webhook has no read-only "
    "call, so only oci-launcher-check --notify tries it";
// Builds a pattern from the channel's name without escaping it, which suits the names used here. A
// name with a dot or bracket would have to go through escaped() first.
std::string sentTo(std::string_view channel) {
  return "ok   test notification: sent to " + std::string(channel) + "; it should show there now";
}

TEST_F(CheckChannelsEndToEnd, EveryChannelIsCheckedAndTakesOneTestMessage) {
  const Run run = check(channelSettings(), healthyScenario(), {"--notify"});
  EXPECT_EQ(run.exitStatus, 0) << ::testing::PrintToString(run.lines);
  // The order is part of the expectation: each channel is checked and gets its message right
  // after, before the next one begins. Slack's line comes before its message too, though there was
  // nothing to read.
  expectLines(channelLines(run.lines),
              {kNtfyHealthy, kSentToNtfy, kBotFound, kChatFound, sentTo("Telegram"), kWebhookFound,
               sentTo("Discord"), kSlackSet, sentTo("the Slack webhook")});
  for (const auto& [operation, count] :
       std::vector<std::pair<std::string, int>>{{"ntfy", 1},
                                                {"TelegramGetMe", 1},
                                                {"TelegramGetChat", 1},
                                                {"TelegramSendMessage", 1},
                                                {"DiscordWebhookGet", 1},
                                                {"DiscordWebhook", 1},
                                                {"SlackWebhook", 1}}) {
    // One request for each operation: no read is repeated and no message is sent twice, which a
    // user would see on the phone.
    EXPECT_EQ(requestsOf(operation), count) << operation;
  }
  // Without --notify the channels are only read.
  const Run quiet = check(channelSettings(), healthyScenario());
  EXPECT_EQ(quiet.exitStatus, 0);
  expectLines(channelLines(quiet.lines),
              {kNtfyHealthy, kBotFound, kChatFound, kWebhookFound, kSlackSet});
  // Still 1 after two runs, so the message counted is the one of the first run and the second sent
  // none.
  EXPECT_EQ(requestsOf("TelegramSendMessage"), 1);
  EXPECT_EQ(requestsOf("DiscordWebhook"), 1);
  EXPECT_EQ(requestsOf("SlackWebhook"), 1);
}

TEST_F(CheckChannelsEndToEnd, EachChannelMistakeIsNamedWithWhatToDo) {
  // What the test message says when the channel's own check has failed: it is withheld and not
  // tried. The channel's name is filled in by format(), and the result serves as a pattern.
  const std::string refusedPost =
      "warn test notification: not sent to %s: its check above failed "
      "-> fix what it names, then run oci-launcher-check --notify again";
  // `setup` receives an empty map of changes, not the healthy settings, which is why the rows can
  // assign it as a whole. The loop lays the result over the healthy settings afterwards.
  struct Case {
    std::string name;
    std::function<void(Settings&, json&)> setup;
    std::vector<std::string> lines;  // from ntfy's line on, with --notify
    int exitStatus = 1;
  };
  const Case cases[] = {
      {"a chat the bot does not know",
       [](Settings& s, json&) {
         // Switches on Telegram alone, so the expected lines are ntfy's, those of the bot and the
         // chat, and the message's. The token is right here, so the bot is found and the failure
         // concerns the chat only.
         s = {{"TELEGRAM_BOT_TOKEN", std::string(kBotToken)}, {"TELEGRAM_CHAT_ID", "-100555"}};
       },
       {"ok   ntfy: .*", kBotFound,
        "FAIL telegram chat: the bot does not find the chat of TELEGRAM_CHAT_ID \\(Telegram "
        "returned status 400: \"Bad Request: chat not found\"\\) -> send your bot a message "
        "first \\(or add it to the group or channel\\), then open "
        "https://api\\.telegram\\.org/bot<token>/getUpdates in a browser, with your bot's token "
        "in place of <token>, and set TELEGRAM_CHAT_ID to the number after "
        "\"chat\":\\{\"id\": in it",
        format(refusedPost, {"Telegram"})}},
      {"a refused bot token: the chat is not asked for",
       [](Settings& s, json&) {
         // The expected list has no line for the chat: with a refused token, asking for it would
         // bring the same refusal again and advice that leads away from the cause.
         s = {{"TELEGRAM_BOT_TOKEN", "123456789:wrong-token-secret"},
              {"TELEGRAM_CHAT_ID", "987654321"}};
       },
       {"ok   ntfy: .*",
        "FAIL telegram: the bot token was refused \\(Telegram returned status 401: "
        "\"Unauthorized\"\\) -> copy the token again from @BotFather \\(/mybots, your bot, API "
        "Token\\) into TELEGRAM_BOT_TOKEN",
        format(refusedPost, {"Telegram"})}},
      {"a deleted Discord webhook",
       [](Settings& s, json&) {
         // Well formed, but with a number the fake has no webhook for, so the service answers 404
         // and the mistake has to be read from that answer.
         s = {{"DISCORD_WEBHOOK_URL",
               "https://discord.com/api/webhooks/444444444444444444/fake-discord-token"}};
       },
       {"ok   ntfy: .*",
        "FAIL discord: https://discord\\.com/api/webhooks/<hidden>: Discord returned status 404: "
        "\"Unknown Webhook\": the webhook was deleted or the URL is wrong -> copy the URL again "
        "from the channel's settings, Integrations \u2192 Webhooks \\(Copy Webhook URL\\), into "
        "DISCORD_WEBHOOK_URL",
        format(refusedPost, {"Discord"})}},
      {"Telegram down: a warning, the chat not asked for, and the message still tried",
       [](Settings& s, json& c) {
         // Contrast with the refused token: a 502 says nothing about the settings, so it is a
         // warning, and the message is still sent. A body that is not JSON must not lead to
         // another complaint.
         s = {{"TELEGRAM_BOT_TOKEN", std::string(kBotToken)}, {"TELEGRAM_CHAT_ID", "987654321"}};
         c["operations"]["TelegramGetMe"]["answers"] = {
             {{"status", 502}, {"body", "<html>Bad Gateway</html>"}}};
       },
       {"ok   ntfy: .*",
        "warn telegram: Telegram returned status 502 -> the service may be busy or down; run "
        "oci-launcher-check again later",
        sentTo("Telegram")},
       0},
      {"an answer that is not Telegram's",
       [](Settings& s, json& c) {
         // The answer has the right outer form, but the type is a number where a string belongs.
         // The message names the member at fault and suspects something between the program and
         // Telegram, and the message is sent all the same.
         s = {{"TELEGRAM_BOT_TOKEN", std::string(kBotToken)}, {"TELEGRAM_CHAT_ID", "987654321"}};
         c["operations"]["TelegramGetChat"]["answers"] = {
             {{"status", 200}, {"body", {{"ok", true}, {"result", {{"type", 7}}}}}}};
       },
       {"ok   ntfy: .*", kBotFound,
        "warn telegram chat: Telegram's answer to getChat does not read: member \"type\" of "
        "\"result\" is not a string -> check the proxy: something other than Telegram may have "
        "answered",
        sentTo("Telegram")},
       0},
      {"Discord's connection dropped",
       [](Settings& s, json& c) {
         // The connection is cut without an answer. This counts as a failure and not as a warning,
         // unlike a 502, because messages would take the same way and not arrive either; the test
         // message is therefore withheld.
         s = {{"DISCORD_WEBHOOK_URL", std::string(kDiscordUrl)}};
         c["operations"]["DiscordWebhookGet"]["answers"] = {{{"drop", true}}};
       },
       {"ok   ntfy: .*",
        "FAIL discord: no answer from Discord: .+ -> check the network and the proxy: the "
        "launcher's messages take the same way",
        format(refusedPost, {"Discord"})}},
      {"a huge answer from Discord",
       [](Settings& s, json& c) {
         // A body of 20,000,000 that has to be given up on. The read fails, but the webhook may be
         // in order, so it stays a warning and the message is tried.
         s = {{"DISCORD_WEBHOOK_URL", std::string(kDiscordUrl)}};
         c["operations"]["DiscordWebhookGet"]["answers"] = {
             {{"huge_body", 20'000'000}, {"huge_shape", "objects"}}};
       },
       {"ok   ntfy: .*",
        "warn discord: https://discord\\.com/api/webhooks/<hidden>: the answer does not read: "
        ".+ -> check the proxy: something other than Discord may have answered",
        sentTo("Discord")},
       0},
      {"a public channel by its @name",
       [](Settings& s, json& c) {
         // The chat id is a name and not a number here. The fake has to know it under exactly this
         // text, with the @ sign, and the line shows the title and the type that belong to it.
         s = {{"TELEGRAM_BOT_TOKEN", std::string(kBotToken)}, {"TELEGRAM_CHAT_ID", "@oci_news"}};
         c["telegram"]["chats"]["@oci_news"] = {
             {"type", "channel"}, {"title", "OCI News"}, {"username", "oci_news"}};
       },
       {"ok   ntfy: .*", kBotFound,
        "ok   telegram chat: the bot finds the chat OCI News @oci_news \\(channel\\)",
        sentTo("Telegram")},
       0},
      {"ntfy off, Telegram on: ntfy's line alone",
       [](Settings& s, json&) {
         // The one row that changes a setting of ntfy. Switched off, it still gives one "ok" line,
         // which channelLines() needs as its starting point, and no message line of its own.
         s = {{"NTFY_ENABLED", "false"},
              {"TELEGRAM_BOT_TOKEN", std::string(kBotToken)},
              {"TELEGRAM_CHAT_ID", "987654321"}};
       },
       {"ok   ntfy: off \\(NTFY_ENABLED is not true\\): the launcher sends no notification",
        kBotFound, kChatFound, sentTo("Telegram")},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings changes;
    json scenario = healthyScenario();
    c.setup(changes, scenario);
    Settings settings = healthySettings();
    // Lays the row's changes over the healthy settings: names that exist are overwritten, new ones
    // are added. A row can therefore not remove a setting, only set it to something else.
    for (const auto& [name, value] : changes) settings[name] = value;
    const Run run = check(settings, scenario, {"--notify"});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.lines);
    // Taken as a copy that can be changed, because ntfy's message line is removed below. That
    // removal compares plain text, so unlike in the patterns nothing is escaped, and where ntfy
    // sends no message it changes nothing.
    Lines lines = channelLines(run.lines);
    // ntfy's own test message, untouched by the channels, is not what these cases are about.
    std::erase(lines,
               std::string("ok   test notification: sent to topic launches at "
                           "https://ntfy.example.test/launches; it should show on your phone now"));
    expectLines(lines, c.lines);
  }
}

TEST_F(CheckChannelsEndToEnd, AChannelThatRefusesTheTestMessageLeavesTheOthersSent) {
  json scenario = healthyScenario();
  // Refuses Discord's message alone. The webhook's own check is another operation and still
  // succeeds, so the failure appears at the message and not before it.
  scenario["operations"]["DiscordWebhook"]["answers"] = {
      {{"status", 500}, {"body", "internal_error"}}};
  const Run run = check(channelSettings(), scenario, {"--notify"});
  EXPECT_EQ(run.exitStatus, 1);
  // Slack comes after Discord in the list, so its two lines show that the refusal did not end the
  // run. The failure takes the place of Discord's message line, and the order is otherwise that of
  // the healthy run.
  expectLines(channelLines(run.lines),
              {kNtfyHealthy, kSentToNtfy, kBotFound, kChatFound, sentTo("Telegram"), kWebhookFound,
               "FAIL test notification: Discord: Discord returned status 500 -> copy the URL "
               "again from the channel's settings, Integrations \u2192 Webhooks \\(Copy Webhook "
               "URL\\), into DISCORD_WEBHOOK_URL",
               kSlackSet, sentTo("the Slack webhook")});
  // The lines could claim more than was done, so the requests are counted as well. Discord's count
  // of 1 also shows that a message answered with 500 is not sent again.
  EXPECT_EQ(requestsOf("ntfy"), 1);
  EXPECT_EQ(requestsOf("TelegramSendMessage"), 1);
  EXPECT_EQ(requestsOf("DiscordWebhook"), 1);
  EXPECT_EQ(requestsOf("SlackWebhook"), 1);
}

}  // namespace
}  // namespace oci
