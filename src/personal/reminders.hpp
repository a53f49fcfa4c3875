#pragma once
// One-shot reminders: at the due second a beep, a notification and a five-second flash of
// the overlay. reminders.json holds the reminders not yet fired; those that came due while
// the program was closed are dropped at start without an alert.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "personal/countdown_list.hpp"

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

class ReminderManager final : public CountdownList<Reminder> {
 public:
  /// Called with the end of each overlay flash, so a running timer leaves the strip alone until
  /// then.
  using FlashHook = std::function<void(Clock::MonoTime until)>;

  ReminderManager(std::filesystem::path dataDir, const Clock& clock,
                  std::shared_ptr<os::OverlayWindow> overlay,
                  std::shared_ptr<Notifications> notifications, Background background,
                  std::shared_ptr<StopSignal> stop, FlashHook onFlash = {});
  ~ReminderManager() override;

  /// Adds the reminder and saves before answering; a failed save takes it out again and answers
  /// the error.
  Result<Reminder> add(int64_t seconds, const std::string& label);
  /// Creation order; fired reminders stay listed for about six seconds.
  std::vector<Reminder> getAll() const;
  /// Removes the reminder and saves; a failed save puts it back and answers the error.
  Result<bool> cancel(const std::string& id);
  /// Reminders not yet fired.
  size_t pendingCount() const;

  /// Reads reminders.json, keeping the reminders still in the future.
  void load() override;
  /// Fires what is due, closes flashes and drops fired reminders whose delay has passed.
  void check() override;

  static constexpr auto kFlash = std::chrono::seconds(5);
  static constexpr auto kKeepFired = std::chrono::seconds(6);

 private:
  json storedList() const override;  // the reminders not fired

  FlashHook onFlash_;
  std::vector<Clock::MonoTime> hideAt_;    // under mu_
  std::vector<Clock::MonoTime> removeAt_;  // under mu_
};

}  // namespace tulvo::personal
