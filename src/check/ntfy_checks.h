// The ntfy checks, when NTFY_ENABLED is true: the server's health endpoint
// (GET <server>/v1/health, which ntfy answers with {"healthy":true}) and, when asked, one test
// message posted exactly as the launcher posts its own (ntfy.h); with ntfy off, --notify warns
// that nothing is sent only when no other channel is on (chat_checks.h sends to those). The token
// is sent, never shown; the server is shown without the user-info of its URL.
#pragma once

#include <chrono>
#include <string_view>

#include "check/check_state.h"
#include "notify/notifier.h"

namespace oci {

inline constexpr std::string_view kNtfyHealthPath = "/v1/health";
inline constexpr std::chrono::seconds kNtfyHealthTimeLimit{10};
inline constexpr std::string_view kNtfyTestTags = "cloud,oci,test";

// The test message of every channel: its title, Markdown naming the region and shape,
// kNtfyTestTags and the settings' priority.
Message ntfyTestMessage(const Config& cfg);

void checkNtfy(CheckState& state, bool sendTestMessage);

}  // namespace oci
