#pragma once
// One-shot reminders: at the due second a beep, a notification and a five-second flash of
// the overlay. reminders.json holds the reminders not yet fired; those that came due while
// the program was closed are dropped at start without an alert.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "os/overlay_window.hpp"
#include "personal/list_store.hpp"
#include "personal/notifications.hpp"

namespace tulvo::personal {

/// "remind 30m call John" and its variants, and the plain-language forms "remind me in 10 minutes
/// to stand up", "remind me to stand up in an hour", "in 1h 30m call Ann" (durations may be
/// spoken: "10 minutes", "an hour", "2 hours and 5 minutes", up to weeks); `ok` false (0, empty)
/// when not a reminder query.
struct ReminderQuery {
  int64_t seconds = 0;
  std::string label;
  bool ok = false;
};
ReminderQuery parseReminderQuery(std::string_view query);

/// "30m", "2hours", "45sec" → seconds; 0 when no positive duration is recognised.
int64_t parseDurationString(std::string_view text);

struct Reminder {
  std::string id;  // "rem_" + Unix milliseconds at creation
  std::string label;
  int64_t fireAt = 0;  // Unix seconds
  bool fired = false;
  bool operator==(const Reminder&) const = default;
};
constexpr auto recordDef(const Reminder*) {
  return record<Reminder>("Reminder", field("id", &Reminder::id), field("label", &Reminder::label),
                          field("fireAt", &Reminder::fireAt), field("fired", &Reminder::fired));
}
void to_json(json& j, const Reminder& r);
/// The reminders of a parsed reminders.json still to fire after `nowSec`; elements of the wrong
/// shape, fired ones and past ones are left out. Pure.
std::vector<Reminder> decodeReminders(const json& arr, int64_t nowSec);

/// AddReminder's answer for a new reminder.
struct AddedReminder {
  std::string id;
  std::string label;
  int64_t fireAt = 0;  // Unix seconds
};
constexpr auto recordDef(const AddedReminder*) {
  return record<AddedReminder>("AddedReminder", field("id", &AddedReminder::id),
                               field("label", &AddedReminder::label),
                               field("fireAt", &AddedReminder::fireAt));
}

class ReminderManager {
 public:
  /// Called with the end of each overlay flash, so a running timer leaves the strip alone until
  /// then.
  using FlashHook = std::function<void(Clock::MonoTime until)>;

  ReminderManager(std::filesystem::path dataDir, const Clock& clock,
                  std::shared_ptr<os::OverlayWindow> overlay,
                  std::shared_ptr<Notifications> notifications, Background background,
                  std::shared_ptr<StopSignal> stop, FlashHook onFlash = {});
  ~ReminderManager();
  ReminderManager(const ReminderManager&) = delete;
  ReminderManager& operator=(const ReminderManager&) = delete;

  void start();
  /// Signals the loop to end (returns at once).
  void stop();
  /// Signals the loop and waits for it to finish its current pass.
  void shutdown();

  /// Adds the reminder and saves before answering; a failed save takes it out again and answers
  /// the error.
  Result<Reminder> add(int64_t seconds, const std::string& label);
  /// Creation order; fired reminders stay listed for about six seconds.
  std::vector<Reminder> getAll() const;
  /// Removes the reminder and saves; a failed save puts it back and answers the error.
  Result<bool> cancel(const std::string& id);
  /// Reminders not yet fired.
  size_t pendingCount() const;

  /// Reads reminders.json, keeping the reminders still in the future (damage:
  /// personal/list_store.hpp); the kept ones are written back, a file with none left is removed.
  void load();
  /// One pass of the check loop: fires what is due, closes flashes and drops fired
  /// reminders whose delay has passed.
  void check();

  static constexpr auto kFlash = std::chrono::seconds(5);
  static constexpr auto kKeepFired = std::chrono::seconds(6);

 private:
  json storedList() const;  // what reminders.json holds: the reminders not fired

  mutable std::shared_mutex mu_;
  std::vector<Reminder> reminders_;
  IdSequence ids_{"rem_"};  // under mu_
  std::shared_ptr<StopSignal> stop_;

  std::filesystem::path dataFile_;
  const Clock& clock_;
  std::shared_ptr<os::OverlayWindow> overlay_;
  std::shared_ptr<Notifications> notifications_;
  Background background_;
  FlashHook onFlash_;
  QueuedSave saver_;
  std::vector<Clock::MonoTime> hideAt_;    // under mu_
  std::vector<Clock::MonoTime> removeAt_;  // under mu_
  std::thread loop_;
};

}  // namespace tulvo::personal
