#pragma once
// What the application object asks of the window shell (web view or HTTP). The shell passes
// itself to App::startup as the context handle.
#include <string>

namespace tulvo {

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void setAlwaysOnTop(bool on) = 0;
  /// Sends an event without payload ("clipboard-changed", "auth-changed") to the page.
  virtual void emitEvent(const std::string& name) = 0;
  /// Stops the shell's loop; the process then ends.
  virtual void quit() = 0;
};

}  // namespace tulvo
