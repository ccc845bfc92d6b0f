/*
 * Checks how a Config is filled from environment variables, going through parseEnvironment and
 * mostly with the table from configFields(). Most tests loop over a local array of cases, each
 * pairing a fake environment with either the expected members or the exact error text, and every
 * case starts from a fresh record so that nothing carries over. The later tests look at what a
 * failed field leaves behind, at duplicate names in a snapshot, and at a small table of their own
 * that shows the filler depends on the table alone.
 */
#include "settings/parse_environment.h"

#include <gtest/gtest.h>

#include "settings/config.h"
#include "support/fake_environment.h"

namespace oci {
namespace {

using testing::FakeEnvironment;

// What the table's fallbacks give when nothing is set.
Config defaultsOnly() {
  // Members not assigned below are expected to keep the value a newly built Config has, since the
  // result is compared with a whole parsed record.
  Config config;
  config.MaxInstances = 1;
  config.NTFYEnabled = false;
  config.NTFYServer = std::string(kDefaultNtfyServer);
  config.NTFYPriority = 3;
  return config;
}

TEST(ParseEnvironment, AbsentAndEmptyVariablesGiveTheFallbacks) {
  struct Case {
    std::string_view name;
    FakeEnvironment environment;
  };
  // The two cases reach the fallback by different routes: in the first the lookup finds no entry,
  // in the second it finds an entry whose text is empty. OCI_OCPUS has to count as missing here,
  // not go to the float parser as an empty text.
  const Case cases[] = {
      {"nothing set", {}},
      {"every key empty",
       {{"OCI_REGION", ""},
        {"OCI_OCPUS", ""},
        {"OCI_MAX_INSTANCES", ""},
        {"OCI_AVAILABILITY_DOMAIN", ""},
        {"NTFY_ENABLED", ""},
        {"NTFY_SERVER", ""},
        {"NTFY_PRIORITY", ""}}},
  };
  for (const auto& c : cases) {
    Config config;
    const Status status = parseEnvironment(config, configFields(), c.environment);
    // The message is built only when the assertion fails, so error() is not called on a successful
    // status. A failed ASSERT also leaves the test function, and the cases after it do not run.
    ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().message();
    EXPECT_EQ(config, defaultsOnly()) << c.name;
  }
}

TEST(ParseEnvironment, ConvertsEveryFieldByItsType) {
  // Several values sit at an edge of their type. 3000000000 exceeds the 32-bit maximum of
  // 2147483647 and so needs a kInt64 field, while -2147483648 is the lowest value a kInt field
  // without bounds accepts. UNRELATED has no entry in the table, and because the filler walks the
  // table and not the environment, it causes neither a value nor an error.
  const FakeEnvironment environment{
      {"OCI_REGION", "eu-frankfurt-1"},
      {"OCI_USER_ID", "ocid1.user.oc1..u"},
      {"OCI_TENANCY_ID", "ocid1.tenancy.oc1..t"},
      {"OCI_KEY_FINGERPRINT", "aa:bb"},
      {"OCI_PRIVATE_KEY_FILENAME", "~/key.pem"},
      {"OCI_SUBNET_ID", "ocid1.subnet.oc1..s"},
      {"OCI_IMAGE_ID", " image with blanks "},
      {"OCI_OCPUS", "1.5"},
      {"OCI_MEMORY_IN_GBS", "0x1p4"},
      {"OCI_SHAPE", "VM.Standard.A1.Flex"},
      {"OCI_MAX_INSTANCES", "0"},
      {"OCI_SSH_PUBLIC_KEY", "ssh-ed25519 AAAA me@host"},
      {"OCI_AVAILABILITY_DOMAIN", "AD-1, AD-2,"},
      {"OCI_BOOT_VOLUME_SIZE_IN_GBS", "3000000000"},
      {"OCI_BOOT_VOLUME_ID", "ocid1.bootvolume.oc1..b"},
      {"NTFY_ENABLED", "True"},
      {"NTFY_SERVER", "https://ntfy.example"},
      {"NTFY_TOPIC", "launches"},
      {"NTFY_TOKEN", "tk_secret=="},
      {"NTFY_PRIORITY", "-2147483648"},
      {"UNRELATED", "ignored"},
  };
  Config expected;
  expected.Region = "eu-frankfurt-1";
  expected.UserID = "ocid1.user.oc1..u";
  expected.TenancyID = "ocid1.tenancy.oc1..t";
  expected.KeyFingerprint = "aa:bb";
  expected.PrivateKeyFilename = "~/key.pem";
  expected.SubnetID = "ocid1.subnet.oc1..s";
  // Text fields are not trimmed, so the outer blanks must survive.
  expected.ImageID = " image with blanks ";
  expected.OCPUS = 1.5f;
  // The text 0x1p4 is a hexadecimal float: 1 times 2 to the power 4, which is 16.
  expected.MemoryInGbs = 16.0f;
  expected.Shape = "VM.Standard.A1.Flex";
  // A zero that is present is a value like any other and must not be replaced by the fallback of
  // 1.
  expected.MaxInstances = 0;
  expected.SSHPublicKey = "ssh-ed25519 AAAA me@host";
  // Splitting "AD-1, AD-2," at each comma keeps the blank after the first comma, and the trailing
  // comma yields an empty last element.
  expected.AvailabilityDomains = {"AD-1", " AD-2", ""};
  expected.BootVolumeSizeInGbs = 3000000000;
  expected.BootVolumeId = "ocid1.bootvolume.oc1..b";
  expected.NTFYEnabled = true;
  expected.NTFYServer = "https://ntfy.example";
  expected.NTFYTopic = "launches";
  expected.NTFYToken = "tk_secret==";
  expected.NTFYPriority = -2147483648;

  Config config;
  const Status status = parseEnvironment(config, configFields(), environment);
  ASSERT_TRUE(status.has_value()) << status.error().message();
  // Comparing whole records also catches a value stored in the wrong member, which checks on
  // single members could miss.
  EXPECT_EQ(config, expected);
}

TEST(ParseEnvironment, NamesEveryFailedFieldInTableOrder) {
  struct Case {
    std::string_view name;
    FakeEnvironment environment;
    std::string_view error;
  };
  // Out of range and invalid syntax are separate outcomes. 9223372036854775808 is one above the
  // signed 64-bit maximum and 1e39 is above the largest 32-bit float, about 3.4e38, so both are
  // well formed but too large. "1.0" is a syntax error for an integer field and is not cut down to
  // 1. The last case lists its variables in a different order from the expected messages, which
  // follow the table.
  const Case cases[] = {
      {"priority that is not a number",
       {{"NTFY_PRIORITY", "high"}},
       R"(env: parse error on field "NTFYPriority" of type "int": )"
       R"(ParseInt: parsing "high": invalid syntax)"},
      {"max instances beyond 32 bits",
       {{"OCI_MAX_INSTANCES", "3000000000"}},
       R"(env: parse error on field "MaxInstances" of type "int": )"
       R"(ParseInt: parsing "3000000000": value out of range)"},
      {"boot volume size beyond 64 bits",
       {{"OCI_BOOT_VOLUME_SIZE_IN_GBS", "9223372036854775808"}},
       R"(env: parse error on field "BootVolumeSizeInGbs" of type "int64": )"
       R"(ParseInt: parsing "9223372036854775808": value out of range)"},
      {"yes is no boolean",
       {{"NTFY_ENABLED", "yes"}},
       R"(env: parse error on field "NTFYEnabled" of type "bool": )"
       R"(ParseBool: parsing "yes": invalid syntax)"},
      {"a blank before the digit",
       {{"OCI_OCPUS", " 4"}},
       R"(env: parse error on field "OCPUS" of type "float32": )"
       R"(ParseFloat: parsing " 4": invalid syntax)"},
      // The variables sort the other way round, so snapshot order would put MaxInstances first.
      {"two fields, OCPUS first",
       {{"OCI_MAX_INSTANCES", "x"}, {"OCI_OCPUS", "four"}},
       R"(env: parse error on field "OCPUS" of type "float32": )"
       R"(ParseFloat: parsing "four": invalid syntax; )"
       R"(parse error on field "MaxInstances" of type "int": )"
       R"(ParseInt: parsing "x": invalid syntax)"},
      {"three fields",
       {{"NTFY_PRIORITY", "1.0"}, {"OCI_MEMORY_IN_GBS", "1e39"}, {"NTFY_ENABLED", "on"}},
       R"(env: parse error on field "MemoryInGbs" of type "float32": )"
       R"(ParseFloat: parsing "1e39": value out of range; )"
       R"(parse error on field "NTFYEnabled" of type "bool": )"
       R"(ParseBool: parsing "on": invalid syntax; )"
       R"(parse error on field "NTFYPriority" of type "int": )"
       R"(ParseInt: parsing "1.0": invalid syntax)"},
  };
  for (const auto& c : cases) {
    Config config;
    const Status status = parseEnvironment(config, configFields(), c.environment);
    // This must stop the test on an unexpected success, because the next line reads error(), which
    // only a failed status holds.
    ASSERT_FALSE(status.has_value()) << c.name;
    // The comparison is exact, so it also fixes the "env:" prefix, the "; " between messages and
    // their order.
    EXPECT_EQ(status.error().message(), c.error) << c.name;
  }
}

// The three settings after NTFY_PRIORITY: their defaults, their conversions, and errors that come
// after those of the first twenty fields.
TEST(ParseEnvironment, PublicIpFailureNoticesAndHeartbeatSettings) {
  struct Case {
    std::string_view name;
    FakeEnvironment environment;
    // The three expected values are compared only when error is empty; in the failing cases they
    // are not looked at.
    bool assignPublicIp;
    bool notifyFailures;
    int64_t heartbeatHours;
    std::string_view error;  // empty: converts
  };
  // The heartbeat field has bounds of 0 to 720 hours, both included, so 720 converts while 721 and
  // -1 fail with the range named in the message, although both fit in 32 bits. "+01" shows that a
  // sign and a leading zero are accepted. "1.5" fails as syntax before any range matters. Failure
  // notices default to true, so the case that sets them uses "0" to tell a converted value from
  // the fallback.
  const Case cases[] = {
      {"defaults", {}, false, true, 0, ""},
      {"empty values give the defaults",
       {{"OCI_ASSIGN_PUBLIC_IP", ""}, {"NTFY_NOTIFY_FAILURES", ""}, {"NTFY_HEARTBEAT_HOURS", ""}},
       false,
       true,
       0,
       ""},
      {"each set",
       {{"OCI_ASSIGN_PUBLIC_IP", "True"},
        {"NTFY_NOTIFY_FAILURES", "0"},
        {"NTFY_HEARTBEAT_HOURS", "720"}},
       true,
       false,
       720,
       ""},
      {"one hour", {{"NTFY_HEARTBEAT_HOURS", "+01"}}, false, true, 1, ""},
      {"yes is no boolean here either",
       {{"OCI_ASSIGN_PUBLIC_IP", "yes"}},
       false,
       true,
       0,
       R"(env: parse error on field "AssignPublicIP" of type "bool": )"
       R"(ParseBool: parsing "yes": invalid syntax)"},
      {"heartbeat beyond 30 days",
       {{"NTFY_HEARTBEAT_HOURS", "721"}},
       false,
       true,
       0,
       R"(env: parse error on field "NTFYHeartbeatHours" of type "int": )"
       R"(ParseInt: parsing "721": value out of range 0 to 720)"},
      {"negative heartbeat",
       {{"NTFY_HEARTBEAT_HOURS", "-1"}},
       false,
       true,
       0,
       R"(env: parse error on field "NTFYHeartbeatHours" of type "int": )"
       R"(ParseInt: parsing "-1": value out of range 0 to 720)"},
      {"after the first twenty, in table order",
       {{"NTFY_HEARTBEAT_HOURS", "1.5"},
        {"NTFY_NOTIFY_FAILURES", "off"},
        {"NTFY_PRIORITY", "high"}},
       false,
       true,
       0,
       R"(env: parse error on field "NTFYPriority" of type "int": )"
       R"(ParseInt: parsing "high": invalid syntax; )"
       R"(parse error on field "NTFYNotifyFailures" of type "bool": )"
       R"(ParseBool: parsing "off": invalid syntax; )"
       R"(parse error on field "NTFYHeartbeatHours" of type "int": )"
       R"(ParseInt: parsing "1.5": invalid syntax)"},
  };
  for (const auto& c : cases) {
    Config config;
    const Status status = parseEnvironment(config, configFields(), c.environment);
    // An empty expected error selects the success branch, so a case meant to fail has to spell out
    // its whole message.
    if (c.error.empty()) {
      ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().message();
      EXPECT_EQ(config.AssignPublicIP, c.assignPublicIp) << c.name;
      EXPECT_EQ(config.NTFYNotifyFailures, c.notifyFailures) << c.name;
      EXPECT_EQ(config.NTFYHeartbeatHours, c.heartbeatHours) << c.name;
    } else {
      ASSERT_FALSE(status.has_value()) << c.name;
      EXPECT_EQ(status.error().message(), c.error) << c.name;
    }
  }
}

// OCI_WAIT_FOR_RUNNING: off unless set, the settings' boolean spellings only, its error after
// every other field's.
TEST(ParseEnvironment, WaitForRunningSetting) {
  struct Case {
    std::string_view name;
    FakeEnvironment environment;
    bool wait;
    std::string_view error;  // empty: converts
  };
  // In the last case both variables are bad and the wait setting is listed first, yet its message
  // comes second, as the table has it.
  const Case cases[] = {
      {"default", {}, false, ""},
      {"set", {{"OCI_WAIT_FOR_RUNNING", "true"}}, true, ""},
      {"after the capacity check's error",
       {{"OCI_WAIT_FOR_RUNNING", "yes"}, {"OCI_CHECK_CAPACITY_FIRST", "on"}},
       false,
       R"(env: parse error on field "CheckCapacityFirst" of type "bool": )"
       R"(ParseBool: parsing "on": invalid syntax; )"
       R"(parse error on field "WaitForRunning" of type "bool": )"
       R"(ParseBool: parsing "yes": invalid syntax)"},
  };
  for (const auto& c : cases) {
    // The trace adds the case name to any failure in this pass of the loop, so the assertions
    // below do not repeat it.
    SCOPED_TRACE(c.name);
    Config config;
    const Status status = parseEnvironment(config, configFields(), c.environment);
    if (c.error.empty()) {
      ASSERT_TRUE(status.has_value()) << status.error().message();
      EXPECT_EQ(config.WaitForRunning, c.wait);
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

// OCI_CHECK_CAPACITY_FIRST: off unless set, the settings' boolean spellings only, its error last.
TEST(ParseEnvironment, CheckCapacityFirstSetting) {
  struct Case {
    std::string_view name;
    FakeEnvironment environment;
    bool checkFirst;
    std::string_view error;  // empty: converts
  };
  // "T" is one of the accepted spellings of true, whereas "on" is not and must be reported instead
  // of being read as false.
  const Case cases[] = {
      {"default", {}, false, ""},
      {"empty", {{"OCI_CHECK_CAPACITY_FIRST", ""}}, false, ""},
      {"set", {{"OCI_CHECK_CAPACITY_FIRST", "T"}}, true, ""},
      {"after the heartbeat's error",
       {{"OCI_CHECK_CAPACITY_FIRST", "on"}, {"NTFY_HEARTBEAT_HOURS", "x"}},
       false,
       R"(env: parse error on field "NTFYHeartbeatHours" of type "int": )"
       R"(ParseInt: parsing "x": invalid syntax; )"
       R"(parse error on field "CheckCapacityFirst" of type "bool": )"
       R"(ParseBool: parsing "on": invalid syntax)"},
  };
  for (const auto& c : cases) {
    Config config;
    const Status status = parseEnvironment(config, configFields(), c.environment);
    if (c.error.empty()) {
      ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().message();
      EXPECT_EQ(config.CheckCapacityFirst, c.checkFirst) << c.name;
    } else {
      ASSERT_FALSE(status.has_value()) << c.name;
      EXPECT_EQ(status.error().message(), c.error) << c.name;
    }
  }
}

// Every field is attempted, so one bad value hides neither the fields after it nor their errors.
TEST(ParseEnvironment, FailedFieldsKeepTheirZeroValueAndTheRestStillFill) {
  // Two values that cannot convert stand beside two that can, and NTFY_PRIORITY is left unset so
  // that a fallback is exercised in the same run.
  const FakeEnvironment environment{
      {"OCI_OCPUS", "four"},
      {"OCI_MAX_INSTANCES", "x"},
      {"OCI_MEMORY_IN_GBS", "6"},
      {"OCI_SHAPE", "VM.Standard.A1.Flex"},
  };
  Config config;
  ASSERT_FALSE(parseEnvironment(config, configFields(), environment).has_value());
  // A failed conversion yields no value to store, so the member stays as the new record had it.
  EXPECT_EQ(config.OCPUS, 0.0f);
  EXPECT_EQ(config.MaxInstances, 0);  // not the fallback 1: the value was there and was wrong
  EXPECT_EQ(config.MemoryInGbs, 6.0f);
  EXPECT_EQ(config.Shape, "VM.Standard.A1.Flex");
  // The fallback still applies to an unset field when other fields have failed.
  EXPECT_EQ(config.NTFYPriority, 3);
}

// An environment whose snapshot holds a name twice, as a process environment may.
class RepeatingEnvironment final : public Environment {
 public:
  // Lookup by name finds nothing on purpose: a filler that asked for single variables instead of
  // taking the snapshot would see none of the values below.
  std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
  bool set(std::string_view, std::string_view) override { return false; }
  std::vector<std::pair<std::string, std::string>> snapshot() const override {
    // The order of the two OCI_SHAPE entries matters. The converter's emplace keeps "first" and
    // ignores "second"; a map assignment would let the later one win.
    return {{"OCI_SHAPE", "first"}, {"OCI_MAX_INSTANCES", "7"}, {"OCI_SHAPE", "second"}};
  }
};

TEST(ParseEnvironment, ReadsTheSnapshotAndTheFirstOfTwoSameNamedEntriesCounts) {
  Config config;
  // The temporary environment lives until the end of this statement, which is long enough because
  // the record holds its own copies of the texts.
  ASSERT_TRUE(parseEnvironment(config, configFields(), RepeatingEnvironment()).has_value());
  EXPECT_EQ(config.Shape, "first");
  // The fallback is 1 and get() returns nothing, so 7 can only have come from the snapshot.
  EXPECT_EQ(config.MaxInstances, 7);
}

// The filler takes the separator and fallback from the table it is given, not from the
// settings' own.
TEST(ParseEnvironment, FollowsTheTableItIsGiven) {
  // Both entries reuse Config members under other names and keys. Hosts has no fallback and splits
  // at ";" where the settings' own list splits at a comma. Ratio leaves its separator empty, since
  // only lists read it, and its fallback is text that goes through the same float conversion as a
  // variable's value would.
  const Field<Config> fields[] = {
      {"Hosts", FieldType::kList, "HOSTS", {}, ";", &Config::AvailabilityDomains},
      {"Ratio", FieldType::kFloat32, "RATIO", "0.25", {}, &Config::OCPUS},
  };
  Config record;
  // RATIO is left unset so that its fallback is used. "a,b;c" splits only at the semicolon, giving
  // "a,b" and "c".
  ASSERT_TRUE(parseEnvironment(record, fields, FakeEnvironment{{"HOSTS", "a,b;c"}}).has_value());
  // The parentheses around the vector are needed because the preprocessor does not group by braces
  // and would take the comma between the elements as a further macro argument.
  EXPECT_EQ(record.AvailabilityDomains, (std::vector<std::string>{"a,b", "c"}));
  // 0.25 is exact in binary, so comparing floats for equality is sound here.
  EXPECT_EQ(record.OCPUS, 0.25f);
}

}  // namespace
}  // namespace oci
