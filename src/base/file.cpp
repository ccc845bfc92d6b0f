#include "base/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/format.h"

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

namespace {

constexpr std::string_view kTooLargeFormat = "read %s: file is larger than %d MiB";

Error tooLarge(std::string_view path, size_t limit) {
  return Error(format(kTooLargeFormat, {path, static_cast<int64_t>(limit / kMebibyte)}));
}

constexpr std::string_view kNoEndFormat =
    "read %s: no end after %s (a pipe or device that does not end)";

Error noEnd(std::string_view path, std::chrono::milliseconds bound) {
  const int64_t ms = bound.count();
  const std::string after = ms % 1000 == 0 ? format("%d s", {ms / 1000}) : format("%d ms", {ms});
  return Error(format(kNoEndFormat, {path, after}));
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::string> readWholeFile(const std::string& path, size_t limit,
                                  std::chrono::milliseconds bound) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + bound;
  int fd;
  do {
    // Opening a named pipe waits for a writer, for ever if none comes: not blocking makes it
    // open at once. Reads stay non-blocking, so that waiting for bytes is a poll that ends at
    // the deadline.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(systemError("open", path, errno));
  const FileDescriptor file(fd);

  struct stat status;
  if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uintmax_t>(status.st_size) > limit) {
    return fail(tooLarge(path, limit));
  }

  std::string content;
  char buffer[16384];
  for (;;) {
    // Checked before every read, not only while waiting: a writer that keeps a pipe just short
    // of empty must not outlast the bound either.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return fail(noEnd(path, bound));
    // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
    const size_t wanted = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t n = ::read(file.get(), buffer, wanted);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(systemError("read", path, errno));
      struct pollfd ready = {.fd = file.get(), .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX))) < 0 &&
          errno != EINTR) {
        return fail(systemError("read", path, errno));
      }
      continue;
    }
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() > limit) return fail(tooLarge(path, limit));
  }
  return content;
}

}  // namespace oci
