// The operating system's time, sleep and chance, behind small interfaces so that schedules,
// pauses and retry waits are tested with fakes instead of waiting. Production versions are in
// system.h and are created once per process (see oci/services.h).
#pragma once

#include <chrono>
#include <cstdint>

namespace oci {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time: log lines, display names, Date headers.
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
  // Monotonic time: the periodic schedule. Changes of the wall clock do not move it.
  virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Blocks the calling thread for `duration`; a duration <= 0 returns at once.
  virtual void sleepFor(std::chrono::nanoseconds duration) = 0;
};

// The process-wide pseudo-random source of pauses, retry waits and retry tokens. Not for
// secrets: request ids and keys use a cryptographically secure source instead.
class Random {
 public:
  virtual ~Random() = default;
  // REQUIRES: bound > 0. A number drawn uniformly from [0, bound).
  virtual uint64_t below(uint64_t bound) = 0;
};

}  // namespace oci
