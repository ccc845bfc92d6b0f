/*
 * Reads the argument list from left to right into a CommandLine. Each round of parse() takes one
 * option, with its value when that is a separate word, until a word that is no option, the end of
 * the list or an exit result. Help and errors both end in exitWith, which adds the usage text and
 * stops the loop.
 */
#include "cli/command_line.h"

#include "base/format.h"
#include "base/period_minutes.h"

namespace oci {
namespace {

constexpr std::string_view kDefaultProgramName = "oci-launcher";
constexpr std::string_view kUsageFormat =
    "Usage of %s:\n"
    "  -t int\n"
    "    \tNumber of minutes between retries\n";
constexpr std::string_view kNotDefined = "flag provided but not defined: -%s";
constexpr std::string_view kBadSyntax = "bad flag syntax: %s";

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& args)
      : program_(args.empty() ? kDefaultProgramName : args[0]), args_(args), next_(1) {}

  CommandLine parse() {
    while (!result_.exit && parseOne()) {
    }
    return result_;
  }

 private:
  // Handles the argument at next_; false when option parsing ends.
  bool parseOne() {
    if (next_ >= args_.size()) return false;
    const std::string_view arg = args_[next_];
    // An empty word and a lone "-" fail the size test, which also makes arg[1] valid to read
    // below.
    if (arg.size() < 2 || arg[0] != '-') return false;
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) return false;  // "--"
      dashes = 2;
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failWith(format(kBadSyntax, {arg}));
    }
    ++next_;
    std::string_view value;
    bool hasValue = false;
    // A value may be given and empty: "t=" yields name "t" and value "", which goes to the number
    // parser instead of taking the next word.
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      hasValue = true;
      name = name.substr(0, eq);
    }
    if (name != "t") {
      if (name == "h" || name == "help") return exitWith(0, {});
      return failWith(format(kNotDefined, {name}));
    }
    if (!hasValue) {
      if (next_ >= args_.size()) return failWith(format(kFlagNeedsArgument, {name}));
      // The next word is the value whatever it looks like, so "-t --" tries to parse "--" as a
      // number.
      value = args_[next_++];
    }
    const auto minutes = parsePeriodMinutes(value, name);
    if (!minutes) return failWith(minutes.error());
    result_.minutes = *minutes;
    return true;
  }

  bool failWith(std::string message) { return exitWith(2, message + "\n"); }

  bool exitWith(int status, std::string message) {
    result_.exit = true;
    result_.exitStatus = status;
    result_.diagnostics = std::move(message) + format(kUsageFormat, {program_});
    return false;
  }

  const std::string_view program_;
  const std::vector<std::string_view>& args_;
  size_t next_;
  CommandLine result_;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& args) {
  return Parser(args).parse();
}

}  // namespace oci
