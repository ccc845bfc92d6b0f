/*
 * Cuts a log text at its line feeds, either into bare lines, keeping an unterminated last one, or
 * into timed messages, leaving it out.
 */
#include "support/log_reader.h"

#include <cstdio>
#include <ctime>

namespace oci::testing {
namespace {

// "2025/01/31 09:42:05 " is 20 characters.
constexpr size_t kStampLength = 20;

bool stamped(const std::string& line) {
  return line.size() >= kStampLength && line[4] == '/' && line[13] == ':';
}

}  // namespace

std::vector<std::string> logLinesOf(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (stamped(line)) line.erase(0, kStampLength);
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<Record> recordsOf(const std::string& log) {
  std::vector<Record> records;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    if (end == std::string::npos) break;
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    std::tm tm{};
    char tail = 0;
    // The seventh conversion, %c, matches only if a character follows the seconds.
    if (line.size() >= kStampLength &&
        std::sscanf(line.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) == 7) {
      // std::tm counts years from 1900 and months from 0, so 2025/01 becomes 125 and 0.
      tm.tm_year -= 1900;
      tm.tm_mon -= 1;
      records.push_back({static_cast<int64_t>(timegm(&tm)), line.substr(kStampLength)});
    } else if (!records.empty()) {
      // A blank line adds just a line feed; lines before the first stamped one belong to no record
      // and are dropped.
      records.back().text += "\n" + line;
    }
  }
  return records;
}

}  // namespace oci::testing
