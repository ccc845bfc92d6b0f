#include "base/logger.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace oci {

void Logger::write(std::string_view message) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(clock_.wallNow());
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[80];  // room for any int, so the compiler can see nothing is cut
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(stamp);
  line += message;
  if (line.back() != '\n') line += '\n';
  sink_.write(line);
}

}  // namespace oci
