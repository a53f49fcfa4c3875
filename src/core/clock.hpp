#pragma once
// Every "now" goes through a Clock so time-dependent code is tested at fixed instants.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace tulvo {

class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  using MonoTime = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  /// Wall-clock time (may jump). Thread-safe.
  virtual WallTime now() const = 0;
  /// Monotonic time for durations and timeouts. Thread-safe.
  virtual MonoTime monotonic() const = 0;

  /// Unix seconds / milliseconds of now().
  int64_t unixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  }
  int64_t unixMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
  }
};

class SystemClock final : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  MonoTime monotonic() const override { return std::chrono::steady_clock::now(); }
};

/// Test clock: stands still until advanced; wall and monotonic move together.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t unixMs = 1'700'000'000'000) : wallMs_(unixMs) {}
  WallTime now() const override { return WallTime(std::chrono::milliseconds(wallMs_.load())); }
  MonoTime monotonic() const override {
    return MonoTime(std::chrono::milliseconds(monoMs_.load()));
  }
  void advance(std::chrono::milliseconds d) {
    wallMs_ += d.count();
    monoMs_ += d.count();
  }
  void setUnixMillis(int64_t ms) { wallMs_ = ms; }

 private:
  std::atomic<int64_t> wallMs_;
  std::atomic<int64_t> monoMs_{1'000'000};
};

/// The process clock, for code paths that have no injected clock (the entry point only).
const Clock& systemClock();

}  // namespace tulvo
