// The checks of the chat channels beside ntfy (notify/channels.h), each only when its settings
// turn it on, with the channel's own 10 s per call:
//   - Telegram: getMe (the token is a bot's), then getChat with TELEGRAM_CHAT_ID (the bot finds
//     the chat);
//   - Discord: GET of the webhook URL (the webhook exists);
//   - a Slack-style webhook: no call (such a webhook has no read-only one), one line saying so.
// With --notify, one test message through each channel's own post (the launcher's request,
// logging nothing), one "test notification" line each; a channel whose check failed is not
// posted to. The bot token and the webhook URLs never appear in a line: the webhooks are shown
// in their hidden form, and every error text has them hidden.
#pragma once

#include "check/check_state.h"

namespace oci {

// A clear answer to a read decides; an outage (429 or 5xx) or an answer that does not read only
// warns, as the launcher's own post may still get through.
void checkChatChannels(CheckState& state, bool sendTestMessage);

}  // namespace oci
