/*
 * Turns the argument list into one result that either asks for an early end, with text, status and
 * output stream, or carries the options for the checks. Arguments are taken strictly left to right
 * and the first help option or mistake ends the parse, so "--help bogus" shows the help and "bogus
 * --help" is an error. Nothing is printed here; the caller acts on the result.
 */
#include "check/command_line.h"

#include "base/format.h"
#include "base/period_minutes.h"

namespace oci {
namespace {

constexpr std::string_view kUsage =
    "Usage: oci-launcher-check [--notify] [-t MINUTES]\n"
    "\n"
    "Checks what oci-launcher will meet when it runs in this folder, before it is left running:\n"
    "the settings (.env and the environment), the API key and its fingerprint, the region's\n"
    "hosts, the proxy and the trust anchors, the clock, authentication, the availability\n"
    "domains, the subnet, the image and the shape, the shape's host capacity in each domain\n"
    "(OCI's capacity report) and the service limits it counts against, the boot volume, the\n"
    "instances already counted against OCI_MAX_INSTANCES and, with OCI_ALWAYS_FREE_ONLY,\n"
    "against the Always Free allowance, the ntfy server, and the Telegram bot and chat and\n"
    "the Discord webhook when set. It only reads: it launches nothing and changes nothing.\n"
    "\n"
    "One line per check: ok, warn or FAIL, what it found, and after \"->\" what to do.\n"
    "\n"
    "  --notify    also send one test notification through each configured channel (ntfy,\n"
    "              Telegram, Discord, a Slack-style webhook)\n"
    "  -t MINUTES  the request rate of oci-launcher -t MINUTES with these settings\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status: 0 when no check failed, 1 when one did, 2 for a wrong command line.\n";
constexpr std::string_view kUnknown = "oci-launcher-check: unknown argument %q\n";
constexpr std::string_view kProgramPrefix = "oci-launcher-check: ";

// `message` must bring its own line end, since the usage text is appended directly to it. kUnknown
// holds one already; the -t messages get theirs at the call.
CheckCommandLine wrong(std::string message) {
  return {.exit = true,
          .exitStatus = kCheckUsageStatus,
          .toStandardError = true,
          .text = std::move(message) + std::string(kUsage)};
}

// The -t forms the launcher takes: "-t", "--t", each alone (the value follows) or with "=".
bool isMinutesOption(std::string_view arg, std::string_view& value, bool& hasValue) {
  // "-t5" matches neither form, as what follows the name must start with "=", and so ends as an
  // unknown argument. "-t=" does match, with an empty value that is left to parsePeriodMinutes to
  // judge.
  for (std::string_view name : {"-t", "--t"}) {
    if (arg == name) {
      // `value` stays untouched here; the caller must take it from the next argument.
      hasValue = false;
      return true;
    }
    if (arg.starts_with(name) && arg.substr(name.size()).starts_with('=')) {
      value = arg.substr(name.size() + 1);
      hasValue = true;
      return true;
    }
  }
  return false;
}

}  // namespace

CheckCommandLine parseCheckCommandLine(const std::vector<std::string_view>& args) {
  CheckCommandLine result;
  // Starting at 1 skips the program name and also copes with an empty list.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help") {
      return {.exit = true, .exitStatus = 0, .text = std::string(kUsage)};
    }
    if (arg == "--notify") {
      result.notify = true;
      continue;
    }
    std::string_view value;
    bool hasValue = false;
    if (isMinutesOption(arg, value, hasValue)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) {
          return wrong(std::string(kProgramPrefix) + format(kFlagNeedsArgument, {"t"}) + "\n");
        }
        // Advancing `i` keeps the value from being read again as an option. Whatever follows is
        // taken: "-t --notify" hands "--notify" to the minutes parser and does not turn
        // notifications on.
        value = args[++i];
      }
      const auto minutes = parsePeriodMinutes(value, "t");
      if (!minutes) return wrong(std::string(kProgramPrefix) + minutes.error() + "\n");
      result.minutes = *minutes;
      continue;
    }
    return wrong(format(kUnknown, {arg}));
  }
  return result;
}

}  // namespace oci
