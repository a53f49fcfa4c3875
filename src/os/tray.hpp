#pragma once
// The notification-area icon with its menu.
//
// Threads: show() and remove() from start-up and shut-down; item clicks run on the platform's UI
// thread.
// Absent: without a desktop show() answers an error; without a tray host the icon stays hidden
// (logged, not an error); a null tray makes the App answer "no tray on this platform".
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct TrayItem {
  std::string title;            // empty: a separator
  std::string hoverText;
  std::function<void()> onClick;  // runs on the platform's UI thread; must not block
};

struct TraySpec {
  std::string iconPng;  // PNG bytes of the icon
  std::string tooltip;
  std::vector<TrayItem> items;
};

class Tray {
 public:
  virtual ~Tray() = default;
  /// Shows the icon and its menu; returns at once. Answers an error when there is no desktop
  /// to show it on; a missing tray host is logged by the platform and not an error.
  virtual Status show(TraySpec spec) = 0;
  /// Removes the icon. Safe to call more than once or without show().
  virtual void remove() = 0;
};

}  // namespace tulvo::os
