#pragma once
// The screen colour picker: hides the launcher, waits for a left click anywhere on the screen
// (Escape cancels, 30 seconds time out) and answers the colour under the pointer as "#RRGGBB".
// Blocks its caller for the whole pick; keeps no state between calls.
#include <chrono>
#include <functional>
#include <string>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "os/screen.hpp"

namespace tulvo {

struct ScreenPickerHooks {
  std::function<void()> hideWindow;
  std::function<void()> showWindow;
  /// Lets time pass (std::this_thread::sleep_for in the application).
  std::function<void(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::milliseconds kPickHideDelay{200};
inline constexpr std::chrono::milliseconds kPickButtonPoll{50};
inline constexpr std::chrono::milliseconds kPickInputPoll{30};
inline constexpr std::chrono::seconds kPickTimeout{30};

/// "#%02X%02X%02X".
std::string formatPickedColor(os::ScreenRgb c);

/// The colour code, or "cancelled", "timeout", "failed to get screen DC", or the screen's own
/// error when it cannot be opened or grabbed. The window is shown again on every path after it
/// was hidden, and the screen's grabs are released before that.
Result<std::string> pickScreenColor(os::Screen& screen, const Clock& clock,
                                    const ScreenPickerHooks& hooks);

}  // namespace tulvo
