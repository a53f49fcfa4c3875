#pragma once
// Desktop notifications and the information sound. Title and body are plain text: no
// character in them is interpreted as markup or reaches a shell.
//
// Threads: any thread; calls may block on the notification service, so the program makes them on
// its background pool, never under a lock.
// Absent: without a session bus notify() answers "notifications unavailable: no session bus";
// without a display beep() answers an error. A null notifier shows nothing.
#include <string>

#include "core/result.hpp"

namespace tulvo::os {

class Notifier {
 public:
  virtual ~Notifier() = default;
  /// Shows a notification with two text lines under the application name "Tulvo". May wait
  /// briefly on the desktop's notification service; callers run it off their locks.
  virtual Status notify(const std::string& title, const std::string& body) = 0;
  /// The information sound (MB_ICONASTERISK on Windows, the display bell on Linux).
  virtual Status beep() = 0;
};

}  // namespace tulvo::os
