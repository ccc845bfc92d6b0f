// The checks between the credentials and the first signed call: the region and the two hosts
// the launcher will call (and the Limits host, which only the check calls), the proxy and the trust
// anchors the transport uses, whether each host answers over trusted TLS and how long that took,
// and the local clock against the service's Date. Then the Compute and the Identity client are
// built as an attempt builds them, and the Limits client beside them.
#pragma once

#include <chrono>

#include "check/check_state.h"

namespace oci {

// An unsigned GET of the host's root: any answer shows the way there and its TLS work.
inline constexpr std::chrono::seconds kReachTimeLimit{10};
// The check's signed calls: each attempt waits this long at most, a call is tried twice at most
// (once more after an answer the launcher would retry, such as 503, or none), and no call waits
// past kCloudTimeBudget from the start of the run. With the two hosts' reach and the ntfy
// server's 10 s, a run where nothing answers ends within a minute.
inline constexpr std::chrono::seconds kCheckCallTimeLimit{6};
inline constexpr int kCheckCallAttempts = 2;
inline constexpr std::chrono::seconds kCloudTimeBudget{40};
// OCI refuses a signature whose Date is further than this from its own clock.
inline constexpr std::chrono::minutes kClockRefused{5};
inline constexpr std::chrono::minutes kClockWarned{1};

// Writes the lines of the region, hosts, proxy, trust anchors, Identity, Compute, Limits and
// clock checks (no answer from Limits is a warning). True when the launcher's two hosts answered
// and both clients were built, so signed calls can go; the clients then keep to the limits above,
// and a call about to be asked again says so on a "wait" line.
bool checkRegionAndNetwork(CheckState& state);

// How far the service's clock is ahead of the local one (negative: behind), from an answer's
// Date header read at `localNow`; nullopt without a readable Date.
std::optional<std::chrono::seconds> clockOffset(const HttpResponse& answer,
                                                std::chrono::system_clock::time_point localNow);

}  // namespace oci
