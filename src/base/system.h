// The production versions of the operating-system interfaces. One of each is created in main.
#pragma once

#include <signal.h>

#include <random>
#include <string_view>

#include "base/clock.h"
#include "base/logger.h"

namespace oci {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wallNow() const override;
  std::chrono::steady_clock::time_point steadyNow() const override;
};

class SystemSleeper final : public Sleeper {
 public:
  void sleepFor(std::chrono::nanoseconds duration) override;
};

// Seeded from the operating system's entropy at construction, so the pauses differ between runs.
class SystemRandom final : public Random {
 public:
  SystemRandom();
  uint64_t below(uint64_t bound) override;

 private:
  std::mt19937_64 engine_;
};

// While it lives, SIGPIPE is ignored: a write to a pipe whose reader has gone (a pager or tee that
// ended) fails with EPIPE instead of ending the process, and the sinks below drop it. The
// previous disposition comes back at its end.
class BrokenPipeIgnored {
 public:
  BrokenPipeIgnored();
  ~BrokenPipeIgnored();
  BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
  BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

// Standard error (file descriptor 2), each text in one write where the system allows it.
class StderrSink final : public LogSink {
 public:
  void write(std::string_view text) override;
};

// Standard output (file descriptor 1), the same way: a report's lines, where a program has one.
class StdoutSink final : public LogSink {
 public:
  void write(std::string_view text) override;
};

}  // namespace oci
