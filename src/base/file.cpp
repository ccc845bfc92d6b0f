#include "base/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ascii.h"

namespace oci {

std::string systemReason(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in `buffer`.
  std::string reason = strerror_r(errnum, buffer, sizeof buffer);
  if (!reason.empty()) {
    reason[0] = asciiLower(reason[0]);
  }
  return reason;
}

Error systemError(std::string_view operation, std::string_view path, int errnum) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += systemReason(errnum);
  return Error(std::move(text));
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(systemError("open", path, errno));

  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int readErrno = errno;
      ::close(fd);
      return fail(systemError("read", path, readErrno));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace oci
