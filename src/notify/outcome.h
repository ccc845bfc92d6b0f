// The two outcomes of an attempt that the user is told about: an instance was created, or every
// availability domain was out of capacity. Each handler writes its line and then hands the
// outcome's message to the attempt's notifiers (notifier.h). A notification that fails is logged
// and otherwise ignored: the handlers always return normally and never change what the attempt
// decided.
#pragma once

#include <string>
#include <string_view>

#include "base/logger.h"
#include "notify/notifier.h"
#include "settings/config.h"

namespace oci {

inline constexpr std::string_view kInstanceCreatedText = "Instance created";
inline constexpr std::string_view kInstanceNotCreatedText = "Failed to create instance";

// The titles' marks are U+2705 and U+274C; the leading "## " makes a Markdown heading.
inline constexpr std::string_view kSuccessTitle = "## \u2705 OCI Instance Created Successfully!";
inline constexpr std::string_view kFailureTitle = "## \u274C OCI Instance Creation Failed";
// Status, region, shape, then OCPUs and memory with one decimal (formatOneDecimal, notifier.h).
inline constexpr std::string_view kOutcomeBodyFormat =
    "**Status**: %s\n**Region**: %s\n**Shape**: %s\n\n**Specifications:**\n"
    "- OCPUs: %s\n- Memory: %s GB";
// Both messages say "Running", the failure message as well.
inline constexpr std::string_view kOutcomeStatus = "Running";
inline constexpr std::string_view kSuccessTags = "cloud,oci,success";
inline constexpr std::string_view kFailureTags = "cloud,oci";
// Between an outcome's body and a postscript: a blank line.
inline constexpr std::string_view kPostscriptSeparator = "\n\n";

// The message of an outcome: the title `success` chooses, kOutcomeBodyFormat filled from
// kOutcomeStatus, Region, Shape, OCPUS and MemoryInGbs, that outcome's tags and NTFYPriority. A
// `postscript` that is not empty follows the body after kPostscriptSeparator (the heartbeat's
// facts, launcher/heartbeat.h).
Message outcomeMessage(const Config& cfg, bool success, std::string_view postscript = {});

// Whether an outcome is notified at all: a channel is on (channels.h) and, for a failure,
// NTFYNotifyFailures.
bool notificationGoes(const Config& cfg, bool success);

// println "Instance created", then, when notificationGoes, the success message to each of
// `notifiers` (postToEach: each failure logged on its own line).
void handleSuccess(const Config& cfg, const Notifiers& notifiers, Logger& logger);

// The same with "Failed to create instance" and the failure message, `postscript` after its
// body.
void handleFailure(const Config& cfg, const Notifiers& notifiers, Logger& logger,
                   std::string_view postscript = {});

}  // namespace oci
