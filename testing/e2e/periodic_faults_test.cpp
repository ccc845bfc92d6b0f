// The periodic mode of the real binary over many attempts against a cloud that misbehaves: the
// fake restarted under its pooled connections, a proxy that refuses CONNECT or cannot resolve
// the ntfy host, a certificate from an unknown CA, answers slower than the 60-second limit or
// dripping one byte a second, a reset mid-body, a 100 MB body, broken JSON, odd Date headers.
// Each fault attempt ends with its documented line, each is followed by a healthy attempt that
// works and starts on its tick, the resident memory after the last healthy attempt is within a
// few hundred KiB of that after the first, and no log line holds a secret.
//
// -t 1 under libfaketime at 20 times speed: a tick every 3 s of real time, the 60 s limit 3 s.
// Times below are the program's seconds, read from its log's timestamps (to the second).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/end_to_end_home.h"

namespace oci {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr int kSpeedUp = 20;
constexpr int64_t kPeriod = 60;        // -t 1
constexpr int64_t kCallLimit = 60;     // the transport's limit on one call
constexpr int64_t kLongestPause = 29;  // the pause after a failed launch or attempt
// Requests, and a loaded machine's delays, in the program's seconds (half a second of real
// time); much less than any wait a fault could cause (a limit of 10 s or more).
constexpr int64_t kSlack = 10;
// The whole run may not take longer than this, in real time.
constexpr std::chrono::seconds kRunLimit{600};
// Resident memory may differ by this much between the first and the last healthy attempt: the
// first use of a path (new TLS contexts after the restart, the allocator's larger mmap threshold
// after the 16 MiB buffer of the 100 MB body) costs tens of KiB once, and a healthy attempt a
// few KiB, fewer as the run goes on (docs/robustness.md has the figures).
constexpr long kRssToleranceKib = 512;
// AddressSanitizer keeps freed memory in quarantine, so its resident size says nothing of ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

constexpr std::string_view kNtfyToken = "tk_faultsTokenSecret";
constexpr std::string_view kNtfyPassword = "ntfyPassw0rdFaults";
constexpr std::string_view kProxyPassword = "proxyPassw0rdFaults";
constexpr std::string_view kNtfyHost = "ntfy.example.test";
constexpr std::string_view kDiscoveryUrl =
    "https://identity.eu-frankfurt-1.oci.oraclecloud.com/20160918/"
    "availabilityDomains?compartmentId=ocid1.tenancy.oc1..t";
constexpr std::string_view kCensusUrlStart =
    "https://iaas.eu-frankfurt-1.oraclecloud.com/20160918/instances?";
constexpr std::string_view kNtfyUrl = "https://ntfy.example.test/launches";

using testing::Record;
using testing::recordsOf;

// What a line of an attempt must be: all of it, or its beginning.
struct Expected {
  std::string text;
  bool whole = true;
};
Expected line(std::string_view text) {
  return {std::string(text), true};
}
Expected lineStarting(std::string_view text) {
  return {std::string(text), false};
}

// The ordinary attempt: the one domain is full, the user is told.
std::vector<Expected> healthyLines() {
  return {line("Trying domain:  AD-1"), line("Domain out of capacity:  AD-1"),
          line("Failed to create instance"), line("NTFY notification sent successfully")};
}

std::string quoted(std::string_view url) {
  return "\"" + std::string(url) + "\"";
}

// What one attempt consumes of each operation's queue, in its order; {} is the fake's own answer.
using Consumption = std::map<std::string, std::vector<json>>;

Consumption healthyConsumption() {
  return {{"ListAvailabilityDomains", {json::object()}},
          {"ListInstances", {json::object()}},
          {"LaunchInstance", {"out_of_capacity"}}};
}

// An attempt whose census gets `answer`; the attempt ends there.
Consumption censusFault(json answer) {
  return {{"ListAvailabilityDomains", {json::object()}}, {"ListInstances", {std::move(answer)}}};
}

// The program's time as the wall clock's, at kSpeedUp.
milliseconds wall(int64_t programSeconds) {
  return milliseconds(programSeconds * 1000 / kSpeedUp);
}

class PeriodicFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    home.enableNtfy(kNtfyToken);
    home.settings["NTFY_SERVER"] =
        "https://alice:" + std::string(kNtfyPassword) + "@" + std::string(kNtfyHost);
    home.settings["OCI_LAUNCHER_DEBUG"] = "1";
    home.secrets.add("ntfy token", std::string(kNtfyToken));
    home.secrets.add("ntfy server password", std::string(kNtfyPassword));
    home.secrets.add("proxy password", std::string(kProxyPassword));
    home.environment["https_proxy"] = home.proxyUrlWithPassword("launcher", kProxyPassword);
    home.options.limit = kRunLimit;
    home.options.speedUp = kSpeedUp;
    keys = home.scenario["keys"];
  }

  // The healthy scenario, with `queues` ahead of the defaults and the scenario's `extra`.
  json scenario(const Consumption& queues = {}, const json& extra = json::object()) const {
    json s = {{"keys", keys},
              {"availability_domains", {"AD-1"}},
              {"operations", {{"LaunchInstance", {{"default", "out_of_capacity"}}}}}};
    for (const auto& [operation, answers] : queues) {
      s["operations"][operation]["answers"] = answers;
    }
    s.update(extra);
    return s;
  }

  void start() {
    home.scenario = scenario();
    binary = home.start({"-t", "1"});
    ASSERT_TRUE(binary->waitFor([](const std::string& log) { return !recordsOf(log).empty(); },
                                milliseconds(20000)));
    const std::vector<Record> records = recordsOf(binary->standardError());
    ASSERT_EQ(records[0].text, "Starting script with 1 minutes delay.");
    gridStart = previousStart = records[0].time;
    consumed = 1;
  }

  // Waits for the next attempt's `expected.size()` lines other than debug lines, checks them
  // and its start, and returns its records.
  std::vector<Record> attempt(std::string_view name, const std::vector<Expected>& expected,
                              int64_t longest) {
    SCOPED_TRACE(std::string(name));
    const auto count = [&](const std::string& log) {
      const std::vector<Record> records = recordsOf(log);
      size_t lines = 0;
      for (size_t i = consumed; i < records.size(); ++i) lines += records[i].debug() ? 0 : 1;
      return lines;
    };
    // At most the wait for a tick, the attempt and its pauses.
    const auto limit = wall(kPeriod + longest + 2 * kLongestPause) + std::chrono::seconds(10);
    const bool done = binary->waitFor(
        [&](const std::string& log) { return count(log) >= expected.size(); }, limit);
    const std::vector<Record> all = recordsOf(binary->standardError());
    EXPECT_TRUE(done) << "the attempt did not end in time; the log so far:\n"
                      << binary->standardError();
    std::vector<Record> records;
    size_t lines = 0;
    for (size_t i = consumed; i < all.size() && lines < expected.size(); ++i) {
      records.push_back(all[i]);
      lines += all[i].debug() ? 0 : 1;
    }
    if (records.empty()) return records;
    const int64_t previousEnd = all[consumed - 1].time;
    consumed += records.size();
    const int64_t start = records.front().time;
    // The tick the previous attempt took; those that fell due while it ran are passed.
    const int64_t previousTick = (previousStart - gridStart) / kPeriod;
    const int64_t nextTick =
        gridStart +
        std::max(previousTick + 1, (previousEnd - gridStart + kPeriod - 1) / kPeriod) * kPeriod;
    previousStart = start;

    std::vector<std::string> got;
    for (const Record& r : records) {
      if (!r.debug()) got.push_back(r.firstLine());
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      if (i >= got.size()) {
        ADD_FAILURE() << "missing line " << i << ": " << expected[i].text;
        continue;
      }
      if (expected[i].whole) {
        EXPECT_EQ(got[i], expected[i].text);
      } else {
        EXPECT_TRUE(got[i].starts_with(expected[i].text)) << got[i] << "\ndoes not start with\n"
                                                          << expected[i].text;
      }
    }
    // Its start: on a tick, or right after the pause when a tick fell due meanwhile; never
    // later than the later of the two.
    EXPECT_LE(start, std::max(nextTick, previousEnd + kLongestPause) + kSlack)
        << "started late; previous attempt ended at +" << previousEnd - gridStart
        << " s, this one started at +" << start - gridStart << " s";
    const bool onTick = (start - gridStart) % kPeriod <= kSlack;
    EXPECT_TRUE(onTick || start <= previousEnd + kLongestPause + kSlack)
        << "started off the grid at +" << start - gridStart << " s";
    EXPECT_LE(records.back().time - start, longest + kSlack) << "took too long";
    std::printf("%s: +%lld s to +%lld s\n", std::string(name).c_str(),
                static_cast<long long>(start - gridStart),
                static_cast<long long>(records.back().time - gridStart));
    for (const std::string& text : got) std::printf("  %s\n", text.c_str());
    home.secrets.addSignatures(home.fake.requests());
    return records;
  }

  void healthy(std::string_view name) {
    attempt(name, healthyLines(), kLongestPause);
    rss.emplace_back(std::string(name), binary->residentKib());
  }

  // Seconds from the attempt's first record (the discovery's debug line) to its census's end,
  // which an answer that never comes whole ends at the limit.
  static int64_t censusSeconds(const std::vector<Record>& records) {
    return records.size() < 2 ? -1 : records.back().time - records.front().time;
  }

  testing::EndToEndHome home;
  json keys;  // the fake's API keys
  std::unique_ptr<testing::RunningBinary> binary;
  int64_t gridStart = 0;      // the start line's time: ticks come every kPeriod after it
  int64_t previousStart = 0;  // the time of the last attempt's first record
  size_t consumed = 0;        // records of attempts already checked, the start line included
  std::vector<std::pair<std::string, long>> rss;
};

TEST_F(PeriodicFaults, EveryFaultEndsItsAttemptAndTheNextOneWorksOnTime) {
  if (testing::emulated()) {
    GTEST_SKIP() << "under an emulator the ticks run late by the emulator's own slowness and the "
                    "resident memory is the emulator's, whose translation cache grows with every "
                    "new code path; the native builds run this test";
  }
  start();
  healthy("first healthy attempt");
  // The cloud's connections idle about a minute between attempts, less than the 90 s after
  // which the transport closes them (the ntfy host's, after two pauses of up to 29 s, may not).
  const auto cloudTunnels = [this] {
    const json connections = home.fake.connections();
    return std::ranges::count_if(
        connections, [](const json& c) { return c["host"].get<std::string>() != kNtfyHost; });
  };
  const auto tunnels = cloudTunnels();
  healthy("second healthy attempt");
  ASSERT_EQ(cloudTunnels(), tunnels) << "the second attempt reuses the first one's connections";

  // Faults of the connection. Each is set up after a healthy attempt that started on its tick,
  // so that at least 30 s of the program's time (1.5 s of real time) remain before the next.
  home.fake.restart();
  home.fake.loadScenario(scenario());
  healthy("after a restart of the fake cloud");

  home.fake.loadScenario(scenario({}, {{"refuse_connect", 403}}));
  home.fake.disconnect();
  attempt("proxy refuses CONNECT",
          {line("Error listing availability domains: failed to list availability domains: Get " +
                quoted(kDiscoveryUrl) + ": CONNECT tunnel failed, response 403")},
          kSlack);
  home.fake.loadScenario(scenario());
  healthy("after the refused CONNECT");

  home.fake.loadScenario(scenario({}, {{"untrusted_certificate", true}}));
  home.fake.disconnect();
  attempt("certificate from an unknown CA",
          {lineStarting("Error listing availability domains: failed to list availability "
                        "domains: Get " +
                        quoted(kDiscoveryUrl) + ": SSL certificate problem: ")},
          kSlack);
  home.fake.loadScenario(scenario());
  healthy("after the unknown CA");

  for (const json& how : {json(502), json(504), json("close")}) {
    home.fake.loadScenario(scenario({}, {{"unresolvable", {{kNtfyHost, how}}}}));
    home.fake.disconnect();
    std::vector<Expected> lines = healthyLines();
    lines.back() =
        lineStarting("Failed to send NTFY notification: failed to send ntfy notification: Post " +
                     quoted(kNtfyUrl) + ": ");
    const auto records = attempt("ntfy host not resolved: " + how.dump(), lines, kLongestPause);
    if (how.is_number() && !records.empty()) {
      EXPECT_EQ(records.back().firstLine(),
                "Failed to send NTFY notification: failed to send ntfy notification: Post " +
                    quoted(kNtfyUrl) + ": CONNECT tunnel failed, response " + how.dump());
    }
    home.fake.loadScenario(scenario());
    healthy("after the ntfy host was not resolved: " + how.dump());
  }

  // Faults of the answers, all queued at once: each attempt takes its answers in turn.
  const std::string census =
      "Error listing instances: failed to list instances: Get \"" + std::string(kCensusUrlStart);
  const json slow = {{"delay", 2.0 * kCallLimit / kSpeedUp}};
  // One byte a second of the program's time, for 200 s if the limit did not hold.
  const json drip = {{"body", std::string(200, ' ') + "[]"}, {"drip", 1.0 / kSpeedUp}};
  const json reset = {{"status", 500},
                      {"code", "InternalError"},
                      {"message", "Out of host capacity."},
                      {"reset_mid_body", true}};
  const json huge = {{"huge_body", 100'000'000}};
  const json broken = {{"body", "[{\"id\": \"ocid1.instance.oc1..x\", \"displayName\": "}};
  // Date forms no parser should trip over, on answers that are read for their Date: error
  // answers (discovery's are sent again, so each try there reads one). Years 9999 and 0000
  // cannot be held by a system_clock time point and read as no date; the census's, near the
  // last instant one holds, shows in the attempt's line.
  const std::vector<std::string> oddDates = {"",
                                             "not a date",
                                             "Tue, 14 May 99999 09:05:00 GMT",
                                             "9999-12-31T23:59:59.9999999999+23:59",
                                             "0000-01-01T00:00:00-23:59",
                                             "Sun Nov  6 08:49:37 1994 and more",
                                             std::string(8000, '9')};
  const auto serverError = [](std::string date) {
    return json{{"status", 500},
                {"code", "InternalError"},
                {"message", "Internal error."},
                {"headers", {{"Date", std::move(date)}}}};
  };

  struct Step {
    std::string name;
    Consumption takes;
    std::vector<Expected> lines;
    int64_t longest;          // the attempt's longest expected duration
    bool censusAtLimit;       // the census ended by the 60 s limit
    std::string detail = {};  // a line that the attempt's last record holds
  };
  std::vector<Step> steps;
  const auto addHealthy = [&](std::string name) {
    steps.push_back({std::move(name), healthyConsumption(), healthyLines(), kLongestPause, false});
  };
  steps.push_back({"an answer slower than the limit",
                   censusFault(slow),
                   {lineStarting(census)},
                   kCallLimit + kSlack,
                   true});
  addHealthy("after the slow answer");
  steps.push_back({"an answer dripping a byte a second",
                   censusFault(drip),
                   {lineStarting(census)},
                   kCallLimit + kSlack,
                   true});
  addHealthy("after the dripping answer");
  steps.push_back({"a reset mid-body",
                   {{"ListAvailabilityDomains", {json::object()}},
                    {"ListInstances", {json::object()}},
                    {"LaunchInstance", {reset}}},
                   {line("Trying domain:  AD-1"),
                    line("Something went wrong in domain AD-1: 500 Internal Server Error")},
                   kLongestPause,
                   false});
  addHealthy("after the reset");
  steps.push_back({"a 100 MB body",
                   censusFault(huge),
                   {line("Error listing instances: failed to list instances: answer body exceeds "
                         "16777216 bytes")},
                   // 16 MiB through the fake takes a few seconds of real time on a busy machine;
                   // the limit bounds it.
                   kCallLimit,
                   false});
  addHealthy("after the 100 MB body");
  steps.push_back({"broken JSON in a success answer",
                   censusFault(broken),
                   {lineStarting("Error listing instances: failed to list instances: ")},
                   kSlack,
                   false});
  addHealthy("after the broken JSON");
  {
    Consumption dates = censusFault(serverError("2261-12-31T23:59:59.999999999+23:59"));
    dates["ListAvailabilityDomains"].clear();
    for (const std::string& date : oddDates) {
      dates["ListAvailabilityDomains"].push_back(serverError(date));
    }
    dates["ListAvailabilityDomains"].push_back(json::object());
    // Discovery's waits after its seven failures, 1 + 2 + 4 + 8 + 16 + 30 + 30 s and a fraction
    // each, and slack for its nine requests.
    steps.push_back({"odd Date headers",
                     dates,
                     {lineStarting("Error listing instances: failed to list instances: Error "
                                   "returned by Compute Service. Http Status Code: 500. Error "
                                   "Code: InternalError. Opc request id: ")},
                     91 + 7 + kSlack,
                     false,
                     "Timestamp: 2261-12-31 23:59:59.999999999 +2359 +2359"});
  }
  addHealthy("last healthy attempt");
  steps.push_back({"success",
                   {{"ListAvailabilityDomains", {json::object()}},
                    {"ListInstances", {json::object()}},
                    {"LaunchInstance", {json::object()}}},
                   {line("Trying domain:  AD-1"), line("Instance created"),
                    line("NTFY notification sent successfully"),
                    line("Instance created successfully, exiting periodic task...")},
                   kSlack,
                   false});

  Consumption queues;
  for (const Step& step : steps) {
    for (const auto& [operation, answers] : step.takes) {
      auto& queue = queues[operation];
      queue.insert(queue.end(), answers.begin(), answers.end());
    }
  }
  home.fake.loadScenario(scenario(queues));
  for (const Step& step : steps) {
    const auto records = attempt(step.name, step.lines, step.longest);
    if (!step.detail.empty() && !records.empty()) {
      EXPECT_NE(records.back().text.find("\n" + step.detail + "\n"), std::string::npos)
          << records.back().text;
    }
    if (step.censusAtLimit) {
      const int64_t seconds = censusSeconds(records);
      EXPECT_GE(seconds, kCallLimit - 1) << step.name;
      EXPECT_LE(seconds, kCallLimit + kSlack) << step.name;
    }
    if (step.name.starts_with("after") || step.name.starts_with("last")) {
      rss.emplace_back(step.name, binary->residentKib());
    }
  }
  const testing::BinaryRun run = binary->finish();
  EXPECT_EQ(run.exitStatus, 0);
  home.expectNoSecretIn(run);

  std::string figures;
  for (const auto& [name, kib] : rss) figures += "  " + std::to_string(kib) + " KiB " + name + "\n";
  std::printf("VmRSS after each healthy attempt:\n%s", figures.c_str());
  ASSERT_GE(rss.size(), 2u);
  EXPECT_GT(rss.front().second, 0);
  if (kRssMeaningful) {
    EXPECT_LE(rss.back().second - rss.front().second, kRssToleranceKib) << figures;
  }
}

}  // namespace
}  // namespace oci
