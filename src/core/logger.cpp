#include "core/logger.hpp"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/clock.hpp"
#include "core/duration.hpp"
#include "core/version.hpp"

namespace tulvo {

namespace fs = std::filesystem;

namespace {
struct LogState {
  std::mutex mu;
  std::FILE* file = nullptr;
  const Clock* clock = &systemClock();
  Clock::MonoTime started{};
};
LogState& state() {
  static LogState s;
  return s;
}

void writeLineLocked(LogState& s, const char* level, const std::string& msg) {
  if (!s.file) return;
  std::string line = "[" + logTimestamp(s.clock->now()) + "] " + level + ": " + msg + "\n";
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fflush(s.file);
}
}  // namespace

std::string logTimestamp(std::chrono::system_clock::time_point t) {
  static std::mutex tmMu;  // std::localtime shares one buffer
  auto secs = std::chrono::system_clock::to_time_t(t);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm tm{};
  {
    std::lock_guard lk(tmMu);
    if (std::tm* p = std::localtime(&secs)) tm = *p;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

void initLogger(const fs::path& dataDir, const Clock& clock) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.clock = &clock;
  s.started = clock.monotonic();
  fs::path path = dataDir / "tulvo.log";
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (!ec && size > 2'097'152) fs::rename(path, dataDir / "tulvo.log.old", ec);
  s.file = std::fopen(path.string().c_str(), "ab");
  if (!s.file) return;
  fs::permissions(path, fs::perms(0644), fs::perm_options::replace, ec);
  writeLineLocked(s, kInfo, std::string("=== Tulvo started (v") + kVersion + ") ===");
}

void closeLogger() {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (!s.file) return;
  auto up = s.clock->monotonic() - s.started;
  auto secs = std::chrono::round<std::chrono::seconds>(up);
  writeLineLocked(s, kInfo, "=== Tulvo stopped (uptime " + formatDurationCompact(secs) + ") ===");
  std::fclose(s.file);
  s.file = nullptr;
  // The clock given at start may go away with its owner (a test's fake): never used again.
  s.clock = &systemClock();
}

void writeLog(const char* level, const char* fmt, ...) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (!s.file) return;
  va_list ap;
  va_start(ap, fmt);
  char small[512];
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  std::string msg;
  if (n >= 0 && size_t(n) < sizeof small) {
    msg.assign(small, size_t(n));
  } else if (n >= 0) {
    msg.resize(size_t(n));
    std::vsnprintf(msg.data(), size_t(n) + 1, fmt, ap2);
  }
  va_end(ap2);
  va_end(ap);
  writeLineLocked(s, level, msg);
}

void logPerf(const std::string& label, std::chrono::nanoseconds d) {
  auto ms = std::chrono::round<std::chrono::milliseconds>(d);
  writeLog(kPerf, "%s took %s", label.c_str(), formatDurationCompact(ms).c_str());
}

std::function<void()> measureTime(std::string label) {
  const Clock* clock;
  {
    auto& s = state();
    std::lock_guard lk(s.mu);
    clock = s.clock;
  }
  auto start = clock->monotonic();
  return [label = std::move(label), start, clock] {
    Clock::MonoTime end;
    {
      auto& s = state();
      std::lock_guard lk(s.mu);
      if (s.clock != clock) return;  // the logger moved to another clock: this one may be gone
      end = clock->monotonic();
    }
    logPerf(label, end - start);
  };
}

}  // namespace tulvo
