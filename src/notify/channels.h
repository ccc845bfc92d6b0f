// Which channels the settings turn on: the one place that decides who hears of an outcome or a
// heartbeat: ntfy (NTFYEnabled and a topic), Telegram (a bot token and a chat id), Discord (a
// webhook URL) and a Slack-style webhook (a webhook URL), each on its own, in that order.
#pragma once

#include "base/clock.h"
#include "base/logger.h"
#include "http/http.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

// Whether the settings turn on at least one channel.
bool notificationsOn(const Config& cfg);

// The channels the settings turn on, in order; empty when none is. Each copies what it needs of
// `cfg`; `transport`, `clock`, `sleeper` (the wait after a short 429) and `logger` must outlive
// them.
Notifiers notifiersFor(const Config& cfg, HttpTransport& transport, const Clock& clock,
                       Sleeper& sleeper, Logger& logger);

}  // namespace oci
