#pragma once
// The personal-data managers of the application object, for the other areas' code (the
// dispatcher's timer, reminder, note and password steps; Launch's timer, note and snippet cases).
//
// Each manager appears when its start-up step has run; until then its accessor answers null.
// Read App::personalArea_ through loadPersonalArea(): start-up publishes it while page calls run.
#include <memory>
#include <mutex>

#include "core/stop_signal.hpp"
#include "core/task_pool.hpp"
#include "personal/notes.hpp"
#include "personal/notifications.hpp"
#include "personal/passwords.hpp"
#include "personal/reminders.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"

namespace tulvo {

struct PersonalArea {
  PersonalArea(std::shared_ptr<const Clock> clock, std::shared_ptr<os::Notifier> notifier);
  ~PersonalArea();  // ends the loops, then lets queued saves and alerts finish

  std::shared_ptr<personal::TimerManager> timers() const;
  std::shared_ptr<personal::ReminderManager> reminders() const;
  std::shared_ptr<personal::NoteManager> notes() const;
  std::shared_ptr<personal::SnippetManager> snippets() const;
  std::shared_ptr<personal::PasswordVault> vault() const;
  /// Desktop notifications (also for page plugins).
  std::shared_ptr<personal::Notifications> notifications() const { return notifications_; }
  /// The clock the managers read; the area keeps it alive until they are gone.
  const Clock& clock() const { return *clock_; }
  /// The area's background runner (saves, alerts).
  const personal::Background& background() const { return background_; }

  void setTimers(std::shared_ptr<personal::TimerManager> m);
  void setReminders(std::shared_ptr<personal::ReminderManager> m);
  void setNotes(std::shared_ptr<personal::NoteManager> m);
  void setSnippets(std::shared_ptr<personal::SnippetManager> m);
  void setVault(std::shared_ptr<personal::PasswordVault> m);

 private:
  std::shared_ptr<const Clock> clock_;  // declared first: outlives the managers
  TaskPool pool_{2, 256};  // outlives every manager that posts to it
  personal::Background background_;
  std::shared_ptr<personal::Notifications> notifications_;
  mutable std::mutex mu_;
  std::shared_ptr<personal::TimerManager> timers_;
  std::shared_ptr<personal::ReminderManager> reminders_;
  std::shared_ptr<personal::NoteManager> notes_;
  std::shared_ptr<personal::SnippetManager> snippets_;
  std::shared_ptr<personal::PasswordVault> vault_;
};

/// A copy of the area pointer, read under the lock start-up writes it with.
std::shared_ptr<PersonalArea> loadPersonalArea(const std::shared_ptr<PersonalArea>& slot);

/// One manager of the area, or null while the area or that manager does not exist yet.
template <class M>
std::shared_ptr<M> personalManager(const std::shared_ptr<PersonalArea>& slot,
                                   std::shared_ptr<M> (PersonalArea::*get)() const) {
  auto area = loadPersonalArea(slot);
  return area ? ((*area).*get)() : nullptr;
}

/// Refusal of StartTimer and AddReminder at this many active timers or pending reminders.
inline constexpr size_t kMaxActive = 999;

}  // namespace tulvo
