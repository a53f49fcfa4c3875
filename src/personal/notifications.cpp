#include "personal/notifications.hpp"

#include "core/duration.hpp"

namespace tulvo::personal {

Notifications::Notifications(std::shared_ptr<os::Notifier> notifier, Background background)
    : notifier_(std::move(notifier)), background_(std::move(background)) {}

void Notifications::showToastNotification(const std::string& title, const std::string& body) {
  if (!notifier_) return;
  // The notifier logs why it cannot show anything (once); nobody waits for the answer here.
  background_([n = notifier_, title, body] { (void)n->notify(title, body); });
}

void Notifications::showTimerNotification(const std::string& label, int64_t seconds) {
  showToastNotification("Tulvo Timer",
                        "Timer finished: " + label + " (" + formatDuration(seconds) + ")");
}

void Notifications::showReminderNotification(const std::string& label) {
  if (!notifier_) return;
  background_([n = notifier_, label] {
    (void)n->beep();  // a missing sound must not keep the notification back
    (void)n->notify("Tulvo Reminder", label);  // the notifier logs why it cannot show it (once)
  });
}

}  // namespace tulvo::personal
