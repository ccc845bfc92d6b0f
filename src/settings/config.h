// The settings of one launch attempt. A plain value, built afresh at every attempt from the
// environment (load_config.h) and passed by value; a record handed out without error always
// satisfies validate(). Field names are those users see in conversion errors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "settings/field.h"

namespace oci {

inline constexpr std::string_view kDefaultNtfyServer = "https://ntfy.sh";
// NTFY_HEARTBEAT_HOURS: 0 sends no heartbeat; at most a heartbeat every 30 days.
inline constexpr int64_t kMaxHeartbeatHours = 720;

struct Config {
  std::string Region;              // OCI_REGION: region identifier or short key
  std::string UserID;              // OCI_USER_ID
  std::string TenancyID;           // OCI_TENANCY_ID; also the compartment of every call
  std::string KeyFingerprint;      // OCI_KEY_FINGERPRINT
  std::string PrivateKeyFilename;  // OCI_PRIVATE_KEY_FILENAME; a leading "~" is the home folder
  std::string SubnetID;            // OCI_SUBNET_ID
  std::string ImageID;             // OCI_IMAGE_ID
  float OCPUS = 0;                 // OCI_OCPUS
  float MemoryInGbs = 0;           // OCI_MEMORY_IN_GBS
  std::string Shape;               // OCI_SHAPE; also the shape the census counts
  int64_t MaxInstances = 0;        // OCI_MAX_INSTANCES, default 1, 32-bit range
  std::string SSHPublicKey;        // OCI_SSH_PUBLIC_KEY
  std::vector<std::string> AvailabilityDomains;  // OCI_AVAILABILITY_DOMAIN, ","; empty: discover
  int64_t BootVolumeSizeInGbs = 0;  // OCI_BOOT_VOLUME_SIZE_IN_GBS; 0 leaves it to the service
  std::string BootVolumeId;         // OCI_BOOT_VOLUME_ID: launch from it instead of an image
  bool NTFYEnabled = false;         // NTFY_ENABLED, default false
  std::string NTFYServer;           // NTFY_SERVER, default kDefaultNtfyServer
  std::string NTFYTopic;            // NTFY_TOPIC
  std::string NTFYToken;            // NTFY_TOKEN; empty: no authorization. A secret: never logged
  int64_t NTFYPriority = 0;         // NTFY_PRIORITY, default 3, 32-bit range
  bool AssignPublicIP = false;      // OCI_ASSIGN_PUBLIC_IP, default false: the VNIC asks for one
  // NTFY_NOTIFY_FAILURES, default true. True in a record built by hand as well, so that such a
  // record notifies every outcome, as records did before the setting existed.
  bool NTFYNotifyFailures = true;
  int64_t NTFYHeartbeatHours = 0;  // NTFY_HEARTBEAT_HOURS, default 0 (none), 0 to 720
  // OCI_BACKOFF_WHEN_THROTTLED, default false: periodic attempts skip ticks after a 429.
  bool BackoffWhenThrottled = false;
  // OCI_ALWAYS_FREE_ONLY, default false: withhold a launch that would pass the Always Free
  // allowance (launcher/free_allowance.h).
  bool AlwaysFreeOnly = false;
  // OCI_ALWAYS_FREE_A1_OCPUS and OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS: the account's A1 allowance
  // when it differs from the published one; 0 (the default) keeps the published figure.
  float AlwaysFreeA1Ocpus = 0;
  float AlwaysFreeA1MemoryInGbs = 0;
  // OCI_CHECK_CAPACITY_FIRST, default false: ask a domain's capacity report before launching there
  bool CheckCapacityFirst = false;
  // TELEGRAM_BOT_TOKEN and TELEGRAM_CHAT_ID: the Telegram channel, on when both are set. The
  // token is a secret: never logged.
  std::string TelegramBotToken;
  std::string TelegramChatID;  // an integer (groups and channels are negative) or "@channelname"
  // DISCORD_WEBHOOK_URL: the Discord channel, on when set. A secret: never logged.
  std::string DiscordWebhookURL;
  // SLACK_WEBHOOK_URL: a webhook that takes {"text": …} (Slack, Mattermost, Rocket.Chat …), on
  // when set. A secret: never logged.
  std::string SlackWebhookURL;
  // OCI_WAIT_FOR_RUNNING, default false: after a launch OCI accepted, follow the instance until
  // it runs, then tell its addresses and login (launcher/follow_launch.h).
  bool WaitForRunning = false;

  // The first broken rule, in this order: a boot volume together with a non-zero size; a boot
  // volume without at least one availability domain (empty items count); an Always Free
  // allowance (OCPUs, then memory) that is negative or not finite; a Telegram token without a
  // chat id or the other way round; then, variable by variable (TELEGRAM_BOT_TOKEN,
  // TELEGRAM_CHAT_ID, DISCORD_WEBHOOK_URL, SLACK_WEBHOOK_URL), a blank or control character, a
  // chat id that is neither an integer nor "@name", a webhook that is not https:// with a host.
  // No error text repeats the value of one of the four: they are secrets.
  Status validate() const;

  bool operator==(const Config&) const = default;
};

// The twenty fields from OCI_REGION to NTFY_PRIORITY, then OCI_ASSIGN_PUBLIC_IP,
// NTFY_NOTIFY_FAILURES, NTFY_HEARTBEAT_HOURS, OCI_BACKOFF_WHEN_THROTTLED, OCI_ALWAYS_FREE_ONLY,
// OCI_ALWAYS_FREE_A1_OCPUS, OCI_ALWAYS_FREE_A1_MEMORY_IN_GBS, OCI_CHECK_CAPACITY_FIRST,
// TELEGRAM_BOT_TOKEN, TELEGRAM_CHAT_ID, DISCORD_WEBHOOK_URL, SLACK_WEBHOOK_URL and
// OCI_WAIT_FOR_RUNNING, in record order. The later ones come last so that the conversion errors of
// the first twenty keep their order.
std::span<const Field<Config>> configFields();

}  // namespace oci
