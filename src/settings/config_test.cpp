/*
 * Checks Config::validate() against tables of cases, and the rows of configFields() against the
 * members they point to. Each validate test fills a fresh Config per case and sets just the fields
 * under test; the defaults of the others break no rule, so an error can come only from the case.
 * An empty expected error means the record must be accepted, otherwise the message must match
 * exactly. Cases that break two rules at once fix the order of the checks. The table test needs no
 * environment, as it reads the rows directly.
 */
#include "settings/config.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace oci {
namespace {

// Covers the two rules on boot volumes and their order: a volume id excludes a non-zero size and
// requires an entry in the domain list.
TEST(ConfigValidate, BootVolumeRules) {
  struct Case {
    std::string_view name;
    std::string bootVolumeId;
    int64_t size;
    std::vector<std::string> domains;
    std::string_view error;  // empty: accepted
  };
  // Written out again because the originals sit in an unnamed namespace of config.cpp and cannot
  // be named here.
  constexpr std::string_view kTogether =
      "OCI_BOOT_VOLUME_ID and OCI_BOOT_VOLUME_SIZE_IN_GBS cannot be used together";
  constexpr std::string_view kNoDomain =
      "OCI_AVAILABILITY_DOMAIN must be specified as string if using OCI_BOOT_VOLUME_ID";
  // The case "bv", 5 and no domains breaks both rules and expects the size message, which pins the
  // size check as the first. The list {"", ""} passes because the rule asks whether the list is
  // empty, not its items.
  const Case cases[] = {
      {"nothing set", "", 0, {}, ""},
      {"size without boot volume", "", 50, {}, ""},
      {"boot volume with size", "bv", 50, {"AD-1"}, kTogether},
      {"negative size counts as set", "bv", -5, {"AD-1"}, kTogether},
      {"size is checked before domains", "bv", 5, {}, kTogether},
      {"boot volume without domain", "bv", 0, {}, kNoDomain},
      {"boot volume with one domain", "bv", 0, {"AD-1"}, ""},
      {"empty items count as domains", "bv", 0, {"", ""}, ""},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.BootVolumeId = c.bootVolumeId;
    cfg.BootVolumeSizeInGbs = c.size;
    cfg.AvailabilityDomains = c.domains;
    const Status status = cfg.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << c.name;
    } else {
      // ASSERT and not EXPECT, since error() may be read only when the status holds one. It also
      // ends the whole test, so later cases do not run after such a failure.
      ASSERT_FALSE(status.has_value()) << c.name;
      EXPECT_EQ(status.error().message(), c.error) << c.name;
    }
  }
}

// An allowance that is negative or not a number would let every launch pass, or none.
TEST(ConfigValidate, AlwaysFreeAllowancesAreAmounts) {
  struct Case {
    float ocpus;
    float memory;
    std::string_view error;  // empty: accepted
  };
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // In the last case 2 OCPUs pass, so the check goes on to the memory figure and must name that
  // variable. Infinity is a case of its own because it would pass a plain "0 or more" comparison.
  const Case cases[] = {
      {0, 0, ""},
      {4, 24, ""},
      {-1, 0,
       "OCI_ALWAYS_FREE_A1_OCPUS must be a number of 0 or more (0 keeps the published "
       "allowance)"},
      {kNaN, 0,
       "OCI_ALWAYS_FREE_A1_OCPUS must be a number of 0 or more (0 keeps the published "
       "allowance)"},
      {2, kInfinity,
       "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS must be a number of 0 or more (0 keeps the published "
       "allowance)"},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.AlwaysFreeA1Ocpus = c.ocpus;
    cfg.AlwaysFreeA1MemoryInGbs = c.memory;
    const Status status = cfg.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << c.ocpus << " " << c.memory;
    } else {
      // The cases have no name here, so a failure prints both numbers to identify the row.
      ASSERT_FALSE(status.has_value()) << c.ocpus << " " << c.memory;
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

// The channels' settings are secrets: an error names the variable and never shows the value.
TEST(ConfigValidate, ChannelSettings) {
  struct Case {
    std::string_view name;
    std::string token, chat, discord, slack;
    std::string_view error;  // empty: accepted
  };
  constexpr std::string_view kTogether =
      "TELEGRAM_BOT_TOKEN and TELEGRAM_CHAT_ID must be set together";
  constexpr std::string_view kChat =
      "TELEGRAM_CHAT_ID must be an integer (a group's or channel's is negative, such as "
      "-1001234567890) or @channelname";
  constexpr std::string_view kDiscord =
      "DISCORD_WEBHOOK_URL must be an https:// address with a host";
  constexpr std::string_view kSlack = "SLACK_WEBHOOK_URL must be an https:// address with a host";
  // The samples carry the marker "s3cret", which the loop below searches for in each error
  // message.
  const std::string token = "123456:AAE-s3cret_tok";
  const std::string discord = "https://discord.com/api/webhooks/42/s3cret";
  const std::string slack = "https://hooks.slack.com/services/T0/B0/s3cret";
  // Cases for one webhook leave token and chat both empty, so the pairing rule passes and the
  // webhook check is reached. A chat of "1" plus a newline is also no valid id, yet expects the
  // blank message, which pins the character check before the id check. The id of twenty nines has
  // the right form and fails only because it does not fit in 64 bits.
  const Case cases[] = {
      {"all four", token, "-1001234567890", discord, slack, ""},
      {"a positive chat id", token, "123456789", "", "", ""},
      {"a channel name", token, "@my_channel", "", "", ""},
      {"a port and a scheme in capitals", "", "", "HTTPS://chat.example:8443/hooks/s3cret", "", ""},
      {"letters beyond ASCII", "", "", "", "https://b\u00FCcher.example/hook", ""},
      {"token without chat", token, "", "", "", kTogether},
      {"chat without token", "", "-100", "", "", kTogether},
      {"blank in the token", "123 456:AAE", "1", "", "",
       "TELEGRAM_BOT_TOKEN holds a blank or control character"},
      {"newline in the chat", token, "1\n", "", "",
       "TELEGRAM_CHAT_ID holds a blank or control character"},
      {"chat id a word", token, "mychannel", "", "", kChat},
      {"chat id with a plus", token, "+100", "", "", kChat},
      {"chat id beyond 64 bits", token, "-99999999999999999999", "", "", kChat},
      {"bare @", token, "@", "", "", kChat},
      {"chat name with a dash", token, "@my-channel", "", "", kChat},
      {"discord over http", "", "", "http://discord.com/api/webhooks/42/s3cret", "", kDiscord},
      {"discord without host", "", "", "https:///api/webhooks/42/s3cret", "", kDiscord},
      {"discord with user but no host", "", "", "https://s3cret@:443/x", "", kDiscord},
      {"discord with a tab", "", "", discord + "\t", "",
       "DISCORD_WEBHOOK_URL holds a blank or control character"},
      {"slack not a URL", "", "", "", "hooks.slack.com/services/s3cret", kSlack},
      {"slack with a blank", "", "", "", "https://hooks.slack.com/ s3cret",
       "SLACK_WEBHOOK_URL holds a blank or control character"},
      {"slack with DEL", "", "", "", slack + "\x7f",
       "SLACK_WEBHOOK_URL holds a blank or control character"},
      {"a no-break space pasted after the token", token + "\u00A0", "1", "", "",
       "TELEGRAM_BOT_TOKEN holds a blank or control character"},
      {"a zero-width space in the webhook", "", "", "https://discord.com/api/\u200Bwebhooks/s3cret",
       "", "DISCORD_WEBHOOK_URL holds a blank or control character"},
      {"a byte that is not UTF-8", "", "", "", slack + "\xFF",
       "SLACK_WEBHOOK_URL holds a blank or control character"},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.TelegramBotToken = c.token;
    cfg.TelegramChatID = c.chat;
    cfg.DiscordWebhookURL = c.discord;
    cfg.SlackWebhookURL = c.slack;
    const Status status = cfg.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << c.name;
    } else {
      ASSERT_FALSE(status.has_value()) << c.name;
      EXPECT_EQ(status.error().message(), c.error) << c.name;
      // Finding the marker would mean that part of a secret reached the error text.
      EXPECT_EQ(status.error().message().find("s3cret"), std::string::npos) << c.name;
    }
  }
}

// The table drives the loader; a type that disagrees with its member, a repeated key or member
// would fill the wrong field or none.
TEST(ConfigFields, EachTypeMatchesItsMemberAndNothingRepeats) {
  // insert() returns false in `second` for a value already present, so the row that repeats a key
  // or name is the one reported.
  std::set<std::string_view> keys, names;
  std::set<size_t> members;
  for (const auto& field : configFields()) {
    EXPECT_TRUE(keys.insert(field.key).second) << field.key;
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
    // The position of the expected pointer type within the member variant: text 0, bool 1, integer
    // 2, float 3, list 4.
    size_t expectedAlternative = 0;
    // There is no default branch: a new FieldType needs its own case, or it would be judged as
    // text with index 0.
    switch (field.type) {
      case FieldType::kText:
        expectedAlternative = 0;
        break;
      case FieldType::kBool:
        expectedAlternative = 1;
        break;
      case FieldType::kInt:
      // Both integer types share one index because both kinds of setting are stored in int64_t
      // members.
      case FieldType::kInt64:
        expectedAlternative = 2;
        break;
      case FieldType::kFloat32:
        expectedAlternative = 3;
        break;
      case FieldType::kList:
        expectedAlternative = 4;
        break;
    }
    EXPECT_EQ(field.member.index(), expectedAlternative) << field.name;
    // Holds in both directions: a list must have a separator, and a row of another type must not.
    EXPECT_EQ(field.type == FieldType::kList, !field.separator.empty()) << field.name;
    // Bounds are read for kInt fields only; elsewhere they would be ignored.
    if (field.bounds) {
      EXPECT_EQ(field.type, FieldType::kInt) << field.name;
    }
    Config probe;
    // Pointers to members of different types cannot share one set, so visit turns each into the
    // address of its member in the probe, kept as a number.
    std::visit([&](auto member) { members.insert(reinterpret_cast<size_t>(&(probe.*member))); },
               field.member);
  }
  // With 33 rows, two that point to one member would leave fewer than 33 distinct addresses.
  EXPECT_EQ(configFields().size(), 33u);
  EXPECT_EQ(members.size(), 33u);
  // Index 19 is the twentieth row, the last of the group whose error order must stay. A row added
  // at the end changes the count and back(), while one inserted earlier also shifts the indexes
  // after it.
  EXPECT_EQ(configFields().front().key, "OCI_REGION");
  EXPECT_EQ(configFields()[19].key, "NTFY_PRIORITY");
  EXPECT_EQ(configFields()[22].key, "NTFY_HEARTBEAT_HOURS");
  EXPECT_EQ(configFields()[23].key, "OCI_BACKOFF_WHEN_THROTTLED");
  EXPECT_EQ(configFields()[26].key, "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS");
  EXPECT_EQ(configFields()[27].key, "OCI_CHECK_CAPACITY_FIRST");
  EXPECT_EQ(configFields()[31].key, "SLACK_WEBHOOK_URL");
  EXPECT_EQ(configFields().back().key, "OCI_WAIT_FOR_RUNNING");
}

}  // namespace
}  // namespace oci
