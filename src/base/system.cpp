/*
 * Implements the clock, sleep, random and output interfaces on the C++ library and POSIX calls.
 * Both sinks go through writeAll, which gives up quietly on an error. While a BrokenPipeIgnored
 * object lives, a closed pipe reaches that code as EPIPE and not as a signal.
 */
#include "base/system.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

namespace oci {

std::chrono::system_clock::time_point SystemClock::wallNow() const {
  return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::steadyNow() const {
  return std::chrono::steady_clock::now();
}

void SystemSleeper::sleepFor(std::chrono::nanoseconds duration) {
  if (duration > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(duration);
}

SystemRandom::SystemRandom() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine_.seed(seed);
}

uint64_t SystemRandom::below(uint64_t bound) {
  // The distribution includes both ends, hence bound - 1: below(30) gives 0 to 29. The bound must
  // be at least 1, as 0 - 1 wraps to the largest uint64_t.
  return std::uniform_int_distribution<uint64_t>(0, bound - 1)(engine_);
}

BrokenPipeIgnored::BrokenPipeIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_);
}

// Restores what its own constructor found, so objects whose lifetimes overlap must end in reverse
// order of creation.
BrokenPipeIgnored::~BrokenPipeIgnored() {
  sigaction(SIGPIPE, &previous_, nullptr);
}

namespace {

void writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      // The signal came before any byte was written, so trying again repeats no output.
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing output (EPIPE: the reader has gone)
    }
    // write may take only part of the text; the loop goes on with the remainder.
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void StderrSink::write(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

void StdoutSink::write(std::string_view text) {
  writeAll(STDOUT_FILENO, text);
}

}  // namespace oci
