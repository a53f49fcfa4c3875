#pragma once
// Countdown timers: the list, the once-a-second check that drives the overlay and the
// "timer finished" notification, and carry-over of running timers across a restart
// (timers.json holds the timers that are not done).
//
// Notifications, overlay opening, saves and the delayed hide run on the background runner
// after mu_ is released.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "core/record.hpp"
#include "personal/countdown_list.hpp"

namespace tulvo::personal {

/// "timer 5m coffee" and its variants; `ok` false (seconds 0, empty label) when not a timer query.
struct TimerQuery {
  int64_t seconds = 0;
  std::string label;
  bool ok = false;
};
TimerQuery parseTimerQuery(std::string_view query);

/// What launching a "timer" item asks for: its path is seconds + "|" + label (a timer), the same
/// after "remind:" (a reminder), or a timer id (nothing). nullopt when there is nothing to start.
struct TimerLaunch {
  bool reminder = false;
  int64_t seconds = 0;  // > 0
  std::string label;
  bool operator==(const TimerLaunch&) const = default;
};
std::optional<TimerLaunch> parseTimerLaunchPath(std::string_view path);

/// RFC 3339 in local time with its offset ("Z" for UTC) and up to nine fraction digits,
/// trailing zeros dropped.
std::string formatRfc3339(Clock::WallTime t);
/// Reads what formatRfc3339 writes (any offset); nullopt for anything else.
std::optional<Clock::WallTime> parseRfc3339(std::string_view text);

struct Timer {
  std::string id;  // "timer_" + Unix milliseconds at creation
  std::string label;
  int64_t duration = 0;  // seconds
  Clock::WallTime startedAt{};
  bool done = false;
  Clock::MonoTime startedMono{};  // elapsed time while the program runs; not stored
};
/// The stored record: id, label, duration, startedAt, done.
void to_json(json& j, const Timer& t);
/// The timers of a parsed timers.json still running at `wallNow`, their monotonic start set as
/// if the program had run on since they started; elements of the wrong shape, done ones and
/// run-out ones are left out. Pure.
std::vector<Timer> decodeTimers(const json& arr, Clock::WallTime wallNow, Clock::MonoTime monoNow);

/// One row of GetTimers.
struct TimerView {
  std::string id;
  std::string label;
  int64_t duration = 0;
  int64_t remaining = 0;  // whole seconds, never negative
  bool done = false;
  bool operator==(const TimerView&) const = default;
};
constexpr auto recordDef(const TimerView*) {
  return record<TimerView>(
      "TimerView", field("id", &TimerView::id), field("label", &TimerView::label),
      field("duration", &TimerView::duration), field("remaining", &TimerView::remaining),
      field("done", &TimerView::done));
}
void to_json(json& j, const TimerView& v);

/// StartTimer's answer for a new timer.
struct StartedTimer {
  std::string id;
  std::string label;
  int64_t duration = 0;  // seconds
};
constexpr auto recordDef(const StartedTimer*) {
  return record<StartedTimer>("StartedTimer", field("id", &StartedTimer::id),
                              field("label", &StartedTimer::label),
                              field("duration", &StartedTimer::duration));
}

class TimerManager final : public CountdownList<Timer> {
 public:
  TimerManager(std::filesystem::path dataDir, const Clock& clock,
               std::shared_ptr<os::OverlayWindow> overlay,
               std::shared_ptr<Notifications> notifications, Background background,
               std::shared_ptr<StopSignal> stop);
  ~TimerManager() override;  // stops the loop and waits for it

  /// Adds the timer and saves the list before answering; a failed save takes the timer out
  /// again and answers the error.
  Result<Timer> createTimer(int64_t seconds, std::string label);
  std::vector<TimerView> getTimers() const;
  /// Removes the timer and saves; a failed save puts it back and answers the error.
  Result<bool> cancelTimer(const std::string& id);
  void clearDoneTimers();
  /// Timers not yet done.
  size_t activeCount() const;
  /// Leaves the overlay to someone else (a reminder's flash) until `until`.
  void holdOverlayUntil(Clock::MonoTime until);

  /// Reads timers.json, keeping the timers still running. Start() calls it.
  void load() override;
  void check() override;

 private:
  double remainingSeconds(const Timer& t, Clock::MonoTime mono) const;
  json storedList() const override;  // the timers not done

  std::optional<Clock::MonoTime> hideAt_;     // under mu_: hide after the last timer ran out
  std::optional<Clock::MonoTime> holdUntil_;  // under mu_: no overlay calls before this
};

}  // namespace tulvo::personal
