#pragma once
// What the application object asks of the window shell (web view or HTTP). The shell passes
// itself to App::startup as the context handle.
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tulvo {

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void setAlwaysOnTop(bool on) = 0;
  /// Whether the launcher's window is on screen now, whoever showed or closed it (another window
  /// that stands in for it included); nothing where the shell cannot tell. Any thread.
  virtual std::optional<bool> windowShown() { return std::nullopt; }
  /// Sends an event without payload ("clipboard-changed", "auth-changed") to the page.
  virtual void emitEvent(const std::string& name) = 0;
  /// Stops the shell's loop; the process then ends.
  virtual void quit() = 0;
  /// Asks where to save a file (suggested name, one filter such as "PNG Image" / "*.png"); the
  /// chosen path, or an error when cancelled. Shells without a file chooser say so.
  virtual Result<std::string> saveFileDialog(const std::string& suggestedName,
                                             const std::string& filterName,
                                             const std::string& pattern) {
    (void)suggestedName, (void)filterName, (void)pattern;
    return fail("no file chooser in this window: save the image to the desktop instead");
  }
};

}  // namespace tulvo
