#include "personal/notifications.hpp"

#include "core/duration.hpp"
#include "core/i18n.hpp"

namespace tulvo::personal {

Notifications::Notifications(std::shared_ptr<os::Notifier> notifier, Background background)
    : notifier_(std::move(notifier)), background_(std::move(background)) {}

void Notifications::showToastNotification(const std::string& title, const std::string& body) {
  if (!notifier_) return;
  // The notifier logs why it cannot show anything (once); nobody waits for the answer here.
  background_([n = notifier_, title, body] { (void)n->notify(title, body); });
}

void Notifications::showTimerNotification(const std::string& label, int64_t seconds) {
  showToastNotification(i18n::tx(i18n::Text::timerNotifyTitle),
                        i18n::tx(i18n::Text::timerFinished,
                                 {{"label", label}, {"duration", formatDuration(seconds)}}));
}

void Notifications::showReminderNotification(const std::string& label) {
  if (!notifier_) return;
  background_([n = notifier_, label, title = i18n::tx(i18n::Text::reminderNotifyTitle)] {
    (void)n->beep();  // a missing sound must not keep the notification back
    (void)n->notify(title, label);  // the notifier logs why it cannot show it (once)
  });
}

}  // namespace tulvo::personal
