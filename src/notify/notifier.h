// What the program tells the user's phone, and the channels that carry it. A Message is made
// once (an outcome, the heartbeat) and handed to every Notifier the settings turn on
// (channels.h); each channel renders it in its own way and posts it: ntfy (ntfy.h), Telegram
// (telegram.h), Discord (discord.h) and Slack-style webhooks (slack.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/logger.h"

namespace oci {

struct Message {
  std::string title;      // one line of Markdown ("## …" makes it a heading)
  std::string body;       // Markdown; lines end with "\n", the last one with nothing
  std::string_view tags;  // comma-separated words ("cloud,oci,success")
  // 1 (lowest) to 5 (highest); any other value leaves the channel's default.
  int64_t priority = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;

  // Posts `message`; an error says why it did not arrive. Logs its own success, if at all.
  virtual Status post(const Message& message) = 0;

  // The printf-style line, with the error as its one operand, that logs a failed post.
  virtual std::string_view failureFormat() const = 0;
};

using Notifiers = std::vector<std::unique_ptr<Notifier>>;

// A message's numbers (OCPUs, memory): `value` with exactly one digit after the decimal point,
// rounded to nearest with an exact tie going to the even digit: 4 gives "4.0", 1.25 "1.2", 0.75
// "0.8". Infinities and NaN are "+Inf", "-Inf" and "NaN".
std::string formatOneDecimal(float value);

// Posts `message` through each notifier in order. A failed post is logged on a line of its own
// (the notifier's failureFormat) and the others still post; nothing is retried, nothing returned.
void postToEach(const Notifiers& notifiers, const Message& message, Logger& logger);

}  // namespace oci
