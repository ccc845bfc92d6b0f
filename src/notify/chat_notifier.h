// The Notifier of each channel beside ntfy (Telegram, Discord, Slack-style webhooks): the
// channel's own post, which logs nothing and hides its secret in every error, then the
// channel's success line. The channels differ only in what ChatChannel names.
#pragma once

#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/logger.h"
#include "http/http.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

struct ChatChannel {
  Status (*post)(const Config& cfg, const Message& message, HttpTransport& transport,
                 Sleeper& sleeper);
  std::string_view sentText;       // println-style, after a post that arrived
  std::string_view failureFormat;  // printf-style, the error its one operand
};

class ChatNotifier final : public Notifier {
 public:
  // Posts with the settings `cfg` (copied). `transport`, `sleeper` and `logger` must outlive the
  // notifier.
  ChatNotifier(const ChatChannel& channel, Config cfg, HttpTransport& transport, Sleeper& sleeper,
               Logger& logger);

  Status post(const Message& message) override;
  std::string_view failureFormat() const override { return channel_.failureFormat; }

 private:
  const ChatChannel channel_;
  const Config cfg_;
  HttpTransport& transport_;
  Sleeper& sleeper_;
  Logger& logger_;
};

}  // namespace oci
