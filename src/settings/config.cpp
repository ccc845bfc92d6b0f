/*
 * Ties each setting's environment variable to a Config member, and holds the rules a filled record
 * must satisfy. A table row carries the display name, value type, key, default, list separator and
 * member pointer, so code that walks configFields() can fill a record without naming its members.
 * Config::validate() then reads the finished record without changing it: first the rules on
 * volumes, allowances and the Telegram pair, then the text of the chat and webhook settings. It
 * stops at the first broken rule, so the order of its checks decides which message a user sees.
 */
#include "settings/config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/format.h"
#include "base/utf8.h"

namespace oci {
namespace {

using T = FieldType;
using C = Config;

// The tests compare these messages word for word, so a change of wording has to be made there too.
constexpr std::string_view kBootVolumeWithSize =
    "OCI_BOOT_VOLUME_ID and OCI_BOOT_VOLUME_SIZE_IN_GBS cannot be used together";
constexpr std::string_view kBootVolumeWithoutDomain =
    "OCI_AVAILABILITY_DOMAIN must be specified as string if using OCI_BOOT_VOLUME_ID";
constexpr std::string_view kBadA1Ocpus =
    "OCI_ALWAYS_FREE_A1_OCPUS must be a number of 0 or more (0 keeps the published allowance)";
constexpr std::string_view kBadA1Memory =
    "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS must be a number of 0 or more (0 keeps the published "
    "allowance)";

// Type and member pointer are separate entries, so a row that pairs kFloat32 with a string member
// still compiles; the ConfigFields test is what catches it. That test also pins the row count,
// some positions and the last key.
const Field<Config> kFields[] = {
    {"Region", T::kText, "OCI_REGION", {}, {}, &C::Region},
    {"UserID", T::kText, "OCI_USER_ID", {}, {}, &C::UserID},
    {"TenancyID", T::kText, "OCI_TENANCY_ID", {}, {}, &C::TenancyID},
    {"KeyFingerprint", T::kText, "OCI_KEY_FINGERPRINT", {}, {}, &C::KeyFingerprint},
    {"PrivateKeyFilename", T::kText, "OCI_PRIVATE_KEY_FILENAME", {}, {}, &C::PrivateKeyFilename},
    {"SubnetID", T::kText, "OCI_SUBNET_ID", {}, {}, &C::SubnetID},
    {"ImageID", T::kText, "OCI_IMAGE_ID", {}, {}, &C::ImageID},
    {"OCPUS", T::kFloat32, "OCI_OCPUS", {}, {}, &C::OCPUS},
    {"MemoryInGbs", T::kFloat32, "OCI_MEMORY_IN_GBS", {}, {}, &C::MemoryInGbs},
    {"Shape", T::kText, "OCI_SHAPE", {}, {}, &C::Shape},
    {"MaxInstances", T::kInt, "OCI_MAX_INSTANCES", "1", {}, &C::MaxInstances},
    {"SSHPublicKey", T::kText, "OCI_SSH_PUBLIC_KEY", {}, {}, &C::SSHPublicKey},
    {"AvailabilityDomains", T::kList, "OCI_AVAILABILITY_DOMAIN", {}, ",", &C::AvailabilityDomains},
    {"BootVolumeSizeInGbs",
     T::kInt64,
     "OCI_BOOT_VOLUME_SIZE_IN_GBS",
     {},
     {},
     &C::BootVolumeSizeInGbs},
    {"BootVolumeId", T::kText, "OCI_BOOT_VOLUME_ID", {}, {}, &C::BootVolumeId},
    {"NTFYEnabled", T::kBool, "NTFY_ENABLED", "false", {}, &C::NTFYEnabled},
    {"NTFYServer", T::kText, "NTFY_SERVER", kDefaultNtfyServer, {}, &C::NTFYServer},
    {"NTFYTopic", T::kText, "NTFY_TOPIC", {}, {}, &C::NTFYTopic},
    {"NTFYToken", T::kText, "NTFY_TOKEN", {}, {}, &C::NTFYToken},
    {"NTFYPriority", T::kInt, "NTFY_PRIORITY", "3", {}, &C::NTFYPriority},
    {"AssignPublicIP", T::kBool, "OCI_ASSIGN_PUBLIC_IP", "false", {}, &C::AssignPublicIP},
    {"NTFYNotifyFailures", T::kBool, "NTFY_NOTIFY_FAILURES", "true", {}, &C::NTFYNotifyFailures},
    {"NTFYHeartbeatHours",
     T::kInt,
     "NTFY_HEARTBEAT_HOURS",
     "0",
     {},
     &C::NTFYHeartbeatHours,
     IntegerBounds{0, kMaxHeartbeatHours}},
    {"BackoffWhenThrottled",
     T::kBool,
     "OCI_BACKOFF_WHEN_THROTTLED",
     "false",
     {},
     &C::BackoffWhenThrottled},
    {"AlwaysFreeOnly", T::kBool, "OCI_ALWAYS_FREE_ONLY", "false", {}, &C::AlwaysFreeOnly},
    {"AlwaysFreeA1Ocpus", T::kFloat32, "OCI_ALWAYS_FREE_A1_OCPUS", "0", {}, &C::AlwaysFreeA1Ocpus},
    {"AlwaysFreeA1MemoryInGbs",
     T::kFloat32,
     "OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS",
     "0",
     {},
     &C::AlwaysFreeA1MemoryInGbs},
    {"CheckCapacityFirst",
     T::kBool,
     "OCI_CHECK_CAPACITY_FIRST",
     "false",
     {},
     &C::CheckCapacityFirst},
    {"TelegramBotToken", T::kText, "TELEGRAM_BOT_TOKEN", {}, {}, &C::TelegramBotToken},
    {"TelegramChatID", T::kText, "TELEGRAM_CHAT_ID", {}, {}, &C::TelegramChatID},
    {"DiscordWebhookURL", T::kText, "DISCORD_WEBHOOK_URL", {}, {}, &C::DiscordWebhookURL},
    {"SlackWebhookURL", T::kText, "SLACK_WEBHOOK_URL", {}, {}, &C::SlackWebhookURL},
    {"WaitForRunning", T::kBool, "OCI_WAIT_FOR_RUNNING", "false", {}, &C::WaitForRunning},
};

constexpr std::string_view kTelegramHalfSet =
    "TELEGRAM_BOT_TOKEN and TELEGRAM_CHAT_ID must be set together";
// The %s takes the variable's name and not its value, which may be a secret.
constexpr std::string_view kBlankOrControlFormat = "%s holds a blank or control character";
constexpr std::string_view kBadChatId =
    "TELEGRAM_CHAT_ID must be an integer (a group's or channel's is negative, such as "
    "-1001234567890) or @channelname";
constexpr std::string_view kNotHttpsWebhookFormat = "%s must be an https:// address with a host";

// An allowance is an amount: a negative or infinite one would let every launch pass or none.
bool validAllowance(float value) {
  // NaN and negative values already fail the comparison with 0; isfinite is needed to stop
  // positive infinity.
  return std::isfinite(value) && value >= 0;
}

// What a paste from a web page or a chat brings along: ASCII and Unicode blanks, control and
// invisible format characters, and bytes that are not UTF-8. None belongs in a token or a URL.
bool isBlankOrControl(const utf8::Rune& rune) {
  const char32_t c = rune.value;
  // The ranges take in DEL and the no-break space (0x7F to 0xA0), the zero-width space (0x200B)
  // and the byte order mark (0xFEFF). A letter such as "ü" (0xFC) lies outside them and passes.
  return !rune.valid || c <= U' ' || (c >= 0x7F && c <= 0xA0) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}

bool hasBlankOrControl(std::string_view text) {
  // Steps by whole characters, not bytes: "à" is C3 A0 in UTF-8, and its second byte taken alone
  // would look like a no-break space. An invalid byte returns before its width is used.
  for (size_t at = 0; at < text.size();) {
    const utf8::Rune rune = utf8::decode(text.substr(at));
    if (isBlankOrControl(rune)) return true;
    at += rune.width;
  }
  return false;
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Telegram names a chat by its 64-bit id or a public one by "@username".
bool validChatId(std::string_view id) {
  // The name needs at least one character, so a bare "@" fails, as does "@my-channel" for its
  // dash.
  if (id.starts_with('@')) {
    const std::string_view name = id.substr(1);
    return !name.empty() && std::ranges::all_of(name, [](char c) {
      return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
  }
  // from_chars accepts a minus but no plus or leading blank, and reports an error for empty text
  // or a number beyond 64 bits. It stops quietly at the first other character, so "12x" yields 12;
  // comparing `end` with the end of the text rejects that.
  int64_t value = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  return error == std::errc() && end == id.data() + id.size() && !id.starts_with('+');
}

// "https://", then a host: user information and a port around it do not count as one.
bool httpsWithHost(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size() ||
      !std::ranges::equal(url.substr(0, kScheme.size()), kScheme,
                          [](char a, char b) { return std::tolower(a) == b; })) {
    return false;
  }
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  const std::string_view host = authority.substr(0, authority.rfind(':'));
  return !host.empty();
}

Status checkSecretText(std::string_view key, std::string_view value) {
  if (hasBlankOrControl(value)) return fail(format(kBlankOrControlFormat, {key}));
  return {};
}

Status checkWebhook(std::string_view key, std::string_view url) {
  // An empty URL means the channel is off, which is valid.
  if (url.empty()) return {};
  if (auto text = checkSecretText(key, url); !text) return text;
  if (!httpsWithHost(url)) return fail(format(kNotHttpsWebhookFormat, {key}));
  return {};
}

}  // namespace

Status Config::validate() const {
  // Any non-zero size counts as set, so -5 is refused next to a boot volume as well.
  if (!BootVolumeId.empty() && BootVolumeSizeInGbs != 0)
    return fail(std::string(kBootVolumeWithSize));
  if (!BootVolumeId.empty() && AvailabilityDomains.empty()) {
    return fail(std::string(kBootVolumeWithoutDomain));
  }
  if (!validAllowance(AlwaysFreeA1Ocpus)) return fail(std::string(kBadA1Ocpus));
  if (!validAllowance(AlwaysFreeA1MemoryInGbs)) return fail(std::string(kBadA1Memory));
  // The two sides differ exactly when one of the pair is set and the other is not.
  if (TelegramBotToken.empty() != TelegramChatID.empty()) {
    return fail(std::string(kTelegramHalfSet));
  }
  // Unset values need no guard here: the scan of an empty text finds nothing.
  if (auto token = checkSecretText("TELEGRAM_BOT_TOKEN", TelegramBotToken); !token) return token;
  if (auto chat = checkSecretText("TELEGRAM_CHAT_ID", TelegramChatID); !chat) return chat;
  // The guard is needed because validChatId() rejects an empty id, while an unset one only means
  // the channel is off.
  if (!TelegramChatID.empty() && !validChatId(TelegramChatID)) return fail(std::string(kBadChatId));
  if (auto discord = checkWebhook("DISCORD_WEBHOOK_URL", DiscordWebhookURL); !discord) {
    return discord;
  }
  return checkWebhook("SLACK_WEBHOOK_URL", SlackWebhookURL);
}

std::span<const Field<Config>> configFields() {
  return kFields;
}

}  // namespace oci
