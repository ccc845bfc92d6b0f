// The fixture of the end-to-end tests: a LauncherHome (a temporary home, the fake cloud, the API
// key, the settings as a map) whose run() starts the real binary there, with nothing inherited,
// and then checks that no secret shows in what it wrote.
//
// A test says what differs from the healthy API key setup and runs:
//
//   home.settings["OCI_AVAILABILITY_DOMAIN"] = "AD-1,AD-2";
//   home.scenario["operations"]["LaunchInstance"]["default"] = "out_of_capacity";
//   const auto result = home.run();
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/binary_runner.h"
#include "support/launcher_home.h"
#include "support/secrets.h"

namespace oci::testing {

// What the fake chat services know by default (testing/fakeoci/README.md, "Chat services"); the
// settings enableTelegram, enableDiscord and enableSlack write.
inline constexpr std::string_view kTelegramBotToken = "123456789:fake-telegram-token";
inline constexpr std::string_view kTelegramChatId = "987654321";
inline constexpr std::string_view kDiscordWebhookUrl =
    "https://discord.com/api/webhooks/111111111111111111/fake-discord-token";
inline constexpr std::string_view kSlackWebhookUrl =
    "https://hooks.slack.com/services/TFAKE0000/BFAKE0000/fakeslacksecret";

class EndToEndHome : public LauncherHome {
 public:
  // The API key is a secret from the start.
  EndToEndHome();

  // Writes .env, loads the scenario and runs the binary to its end with `options` and
  // `arguments`, in `dir`, with `environment` only; then expects no secret, nor a signature or
  // security token the fake received, in its output.
  BinaryRun run(std::vector<std::string> arguments = {});
  // The same start, for a test that acts while the binary runs; expectNoSecretIn its end.
  std::unique_ptr<RunningBinary> start(std::vector<std::string> arguments = {});
  void expectNoSecretIn(const BinaryRun& run);

  // Settings that send every message to the fake's Telegram chat, Discord webhook or Slack-style
  // webhook too (beside enableNtfy); each makes its token or URL a secret, and the part of it
  // that gives it away on its own.
  void enableTelegram();
  void enableDiscord();
  void enableSlack();

  // The requests the fake recorded with this method to this host, oldest first.
  nlohmann::json requests(std::string_view method, std::string_view host) const;
  // Those of one operation (the fake's names: "LaunchInstance", "Metadata", "Federation", …).
  nlohmann::json requestsOf(std::string_view operation) const;
  // The launches in eu-frankfurt-1 and the messages to the ntfy server of the tests.
  nlohmann::json launches() const {
    return requests("POST", "iaas.eu-frankfurt-1.oraclecloud.com");
  }
  nlohmann::json notifications() const { return requests("POST", "ntfy.example.test"); }

  Secrets secrets;
  // Everything of a run but its arguments, environment and folder: oci-launcher at 20 times
  // speed, killed after a minute.
  BinaryOptions options = {.arguments = {},
                           .environment = {},
                           .folder = {},
                           .limit = std::chrono::seconds(60),
                           .speedUp = 20};
};

}  // namespace oci::testing
