#include "notify/chat_notifier.h"

namespace oci {

ChatNotifier::ChatNotifier(const ChatChannel& channel, Config cfg, HttpTransport& transport,
                           Sleeper& sleeper, Logger& logger)
    : channel_(channel),
      cfg_(std::move(cfg)),
      transport_(transport),
      sleeper_(sleeper),
      logger_(logger) {}

Status ChatNotifier::post(const Message& message) {
  if (auto posted = channel_.post(cfg_, message, transport_, sleeper_); !posted) return posted;
  logger_.println({channel_.sentText});
  return {};
}

}  // namespace oci
