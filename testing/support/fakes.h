// Hand-written fakes of the operating-system interfaces, for tests that must not wait.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/logger.h"

namespace oci::testing {

// Time stands still until a FakeSleeper (or the test) moves it.
class FakeClock final : public Clock {
 public:
  // 2025-01-31 09:42:05 UTC.
  static constexpr std::chrono::seconds kDefaultWall{1738316525};

  std::chrono::system_clock::time_point wallNow() const override { return wall_; }
  std::chrono::steady_clock::time_point steadyNow() const override { return steady_; }

  // Saturates instead of overflowing, for tests that wait out centuries-long periods.
  void advance(std::chrono::nanoseconds by) {
    wall_ = std::chrono::system_clock::time_point(saturatingAdd(wall_.time_since_epoch(), by));
    steady_ = std::chrono::steady_clock::time_point(saturatingAdd(steady_.time_since_epoch(), by));
  }
  std::chrono::nanoseconds sinceStart() const { return steady_.time_since_epoch(); }

 private:
  static std::chrono::nanoseconds saturatingAdd(std::chrono::nanoseconds a,
                                                std::chrono::nanoseconds b) {
    std::chrono::nanoseconds::rep sum;
    if (__builtin_add_overflow(a.count(), b.count(), &sum)) {
      return b.count() > 0 ? std::chrono::nanoseconds::max() : std::chrono::nanoseconds::min();
    }
    return std::chrono::nanoseconds(sum);
  }

  std::chrono::system_clock::time_point wall_{kDefaultWall};
  std::chrono::steady_clock::time_point steady_{};
};

// Sleeping moves the fake clock and is recorded.
class FakeSleeper final : public Sleeper {
 public:
  explicit FakeSleeper(FakeClock& clock) : clock_(clock) {}
  void sleepFor(std::chrono::nanoseconds duration) override {
    sleeps.push_back(duration);
    if (duration > std::chrono::nanoseconds::zero()) clock_.advance(duration);
  }
  std::vector<std::chrono::nanoseconds> sleeps;

 private:
  FakeClock& clock_;
};

// Hands out the scripted numbers in order (each reduced below the bound), then `fallback`.
class FakeRandom final : public Random {
 public:
  uint64_t below(uint64_t bound) override {
    bounds.push_back(bound);
    uint64_t value = fallback;
    if (!script.empty()) {
      value = script.front();
      script.pop_front();
    }
    return value % bound;
  }
  std::deque<uint64_t> script;
  uint64_t fallback = 0;
  std::vector<uint64_t> bounds;  // every bound asked for
};

class CapturingSink final : public LogSink {
 public:
  void write(std::string_view text) override { writes.emplace_back(text); }
  std::string all() const {
    std::string joined;
    for (const auto& w : writes) joined += w;
    return joined;
  }
  std::vector<std::string> writes;
};

}  // namespace oci::testing
