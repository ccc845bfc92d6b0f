#include "check/limit_checks.h"

#include <gtest/gtest.h>

#include <map>

namespace oci {
namespace {

constexpr std::string_view kCore = "standard-a1-core-count";
constexpr std::string_view kMemory = "standard-a1-memory-count";
constexpr std::string_view kRegionalCore = "standard-a1-core-regional-count";
constexpr std::string_view kMicro = "vm-standard-e2-1-micro-count";

// What the Limits service answers for a limit in a domain ("region" for a regional read).
struct Answer {
  std::optional<double> available{};
  int status = 200;             // 404: no availability data
  std::string_view decoding{};  // a decoding error of a 200 answer
};
using Answers = std::map<std::string, Answer>;

std::string key(std::string_view limit, std::string_view where) {
  return std::string(limit) + "@" + std::string(where);
}

// Every read is recorded; a read the table leaves out has plenty.
struct FakeLimits {
  Answers answers;
  std::vector<std::string> reads;

  CallResult<ResourceAvailability> operator()(const std::string& limit,
                                              const std::optional<std::string>& domain) {
    reads.push_back(key(limit, domain.value_or("region")));
    const auto found = answers.find(reads.back());
    if (found == answers.end()) return ResourceAvailability{.used = 0, .available = 1000};
    const Answer& a = found->second;
    if (a.status != 200) {
      ApiError error;
      error.targetService = "Limits";
      error.statusCode = a.status;
      error.code = "NotAuthorizedOrNotFound";
      error.message = "Authorization failed or requested resource not found.";
      return std::unexpected(
          CallError(Error("Error returned by Limits Service."), "404 Not Found", error));
    }
    if (!a.decoding.empty()) {
      return std::unexpected(CallError(Error(std::string(a.decoding)), "200 OK"));
    }
    return ResourceAvailability{.used = std::nullopt, .available = a.available};
  }
};

std::vector<std::string> lines(const std::vector<LimitFinding>& findings) {
  std::vector<std::string> text;
  for (const auto& f : findings) text.push_back(reportLine(f.verdict, "limits", f.found, f.advice));
  return text;
}

LimitQuestion a1(std::vector<std::string> names = {std::string(kCore), std::string(kMemory)}) {
  return {
      .limitNames = std::move(names), .ocpus = 4, .memoryInGBs = 24, .domains = {"AD-1", "AD-2"}};
}

TEST(LimitChecks, TheLaunchIsJudgedInEachDomainItTries) {
  struct Case {
    std::string_view name;
    LimitQuestion question;
    Answers answers;
    std::vector<std::string> lines;
  };
  const std::string unreadable =
      "warn limits: the limits could not be read: GetResourceAvailability of "
      "standard-a1-core-count in AD-2: %s -> a launch may still end in LimitExceeded; the "
      "console's Limits, Quotas and Usage page shows what is available";
  const std::string makeRoom =
      " -> free what uses it, choose a smaller OCI_OCPUS or OCI_MEMORY_IN_GBS, or ask for a "
      "higher limit (the console's Limits, Quotas and Usage page)";
  const Case cases[] = {
      {"room in every domain, exactly what is asked counting as room",
       a1({std::string(kCore), std::string(kMemory), std::string(kRegionalCore)}),
       {{key(kCore, "AD-1"), {4}}, {key(kRegionalCore, "region"), {4}}},
       {"ok   limits: every domain tried has room for 4 OCPUs and 24 GB (standard-a1-core-count, "
        "standard-a1-memory-count, standard-a1-core-regional-count)"}},
      {"room in one domain",
       a1(),
       {{key(kCore, "AD-1"), {0}}, {key(kMemory, "AD-1"), {23.5}}},
       {"warn limits: a launch in AD-1 (standard-a1-core-count: 0 available of the 4 OCPUs asked "
        "for; standard-a1-memory-count: 23.5 available of the 24 GB asked for) would end in "
        "LimitExceeded: the attempt ends there, and no domain after it is tried -> set "
        "OCI_AVAILABILITY_DOMAIN=AD-2"}},
      {"no room anywhere, alike in every domain",
       a1(),
       {{key(kCore, "AD-1"), {0}}, {key(kCore, "AD-2"), {0}}},
       {"FAIL limits: the launch would end in LimitExceeded: standard-a1-core-count has 0 "
        "available in every domain; a launch asks for 4 OCPUs" +
        makeRoom}},
      {"no room anywhere, each limit named",
       a1(),
       {{key(kCore, "AD-1"), {0}},
        {key(kCore, "AD-2"), {0}},
        {key(kMemory, "AD-1"), {12}},
        {key(kMemory, "AD-2"), {6}}},
       {"FAIL limits: the launch would end in LimitExceeded: standard-a1-core-count has 0 "
        "available in every domain; a launch asks for 4 OCPUs" +
            makeRoom,
        "FAIL limits: the launch would end in LimitExceeded: standard-a1-memory-count has at most "
        "12 available in any domain; a launch asks for 24 GB" +
            makeRoom}},
      {"a regional limit short of room stops every domain",
       a1({std::string(kCore), std::string(kRegionalCore)}),
       {{key(kRegionalCore, "region"), {2}}},
       {"FAIL limits: the launch would end in LimitExceeded: standard-a1-core-regional-count has "
        "2 available in the region; a launch asks for 4 OCPUs" +
        makeRoom}},
      {"each limit has room somewhere, no domain has room in both",
       a1(),
       {{key(kCore, "AD-1"), {0}}, {key(kMemory, "AD-2"), {1}}},
       {"FAIL limits: the launch would end in LimitExceeded in every domain: AD-1 "
        "(standard-a1-core-count: 0 available of the 4 OCPUs asked for), AD-2 "
        "(standard-a1-memory-count: 1 available of the 24 GB asked for)" +
        makeRoom}},
      // An instance count's unit is not the OCPUs: only nothing left is judged.
      {"a limit of another kind with one left",
       a1({std::string(kMicro)}),
       {{key(kMicro, "AD-1"), {1}}, {key(kMicro, "AD-2"), {1}}},
       {"ok   limits: every domain tried has room for 4 OCPUs and 24 GB "
        "(vm-standard-e2-1-micro-count)"}},
      {"a limit of another kind with none left",
       a1({std::string(kMicro)}),
       {{key(kMicro, "AD-1"), {0}}, {key(kMicro, "AD-2"), {0}}},
       {"FAIL limits: the launch would end in LimitExceeded: vm-standard-e2-1-micro-count has 0 "
        "available in every domain" +
        makeRoom}},
      {"a limit without availability data",
       a1(),
       {{key(kCore, "AD-2"), {.status = 404}}},
       {format(unreadable, {"404 NotAuthorizedOrNotFound: Authorization failed or requested "
                            "resource not found."})}},
      {"a malformed answer",
       a1(),
       {{key(kCore, "AD-1"), {0}},
        {key(kCore, "AD-2"), {.decoding = "member \"available\" is not a number"}}},
       {format(unreadable, {"member \"available\" is not a number"})}},
      {"an answer without available",
       a1(),
       {{key(kCore, "AD-2"), {}}},
       {format(unreadable, {"the answer has no \"available\""})}},
      {"no domain to judge", {.limitNames = {std::string(kCore)}, .ocpus = 4}, {}, {}},
      {"a shape without limit names", {.ocpus = 4, .domains = {"AD-1"}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLimits limits{.answers = c.answers, .reads = {}};
    EXPECT_EQ(lines(judgeLimits(c.question, std::ref(limits))), c.lines);
  }
}

TEST(LimitChecks, EachLimitIsReadOncePerDomainOrOnceForTheRegionAndNotAfterAFailure) {
  FakeLimits limits;
  (void)judgeLimits(a1({std::string(kCore), std::string(kRegionalCore), std::string(kMemory)}),
                    std::ref(limits));
  EXPECT_EQ(limits.reads, (std::vector<std::string>{key(kCore, "AD-1"), key(kCore, "AD-2"),
                                                    key(kRegionalCore, "region"),
                                                    key(kMemory, "AD-1"), key(kMemory, "AD-2")}));
  FakeLimits failing{.answers = {{key(kCore, "AD-1"), {.status = 404}}}, .reads = {}};
  (void)judgeLimits(a1(), std::ref(failing));
  EXPECT_EQ(failing.reads, std::vector<std::string>{key(kCore, "AD-1")});
}

}  // namespace
}  // namespace oci
