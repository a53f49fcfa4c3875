#pragma once
// The program's desktop notifications (timer finished, reminder due, page plugins). Each call
// returns at once: the notifier runs on the background runner and its failures are dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/notifier.hpp"

namespace tulvo::personal {

/// Runs a task off the caller's thread (a bounded worker pool in the program, inline in tests).
/// A task never posts another: a worker waiting for room in its own queue could stall the pool.
using Background = std::function<void(std::function<void()>)>;

class Notifications {
 public:
  Notifications(std::shared_ptr<os::Notifier> notifier, Background background);

  /// Title and body go to the notifier as plain text.
  void showToastNotification(const std::string& title, const std::string& body);
  /// "Tulvo Timer" / "Timer finished: <label> (<formatDuration(seconds)>)".
  void showTimerNotification(const std::string& label, int64_t seconds);
  /// The information sound, then "Tulvo Reminder" / label.
  void showReminderNotification(const std::string& label);

 private:
  std::shared_ptr<os::Notifier> notifier_;
  Background background_;
};

}  // namespace tulvo::personal
