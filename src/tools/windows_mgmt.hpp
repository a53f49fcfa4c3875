#pragma once
// Top-level windows: the visible list, focus, move and snapping to halves, quarters and centre.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "os/windows.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// Visible windows with a title (not "Program Manager") and a non-empty rectangle, in order;
/// titles cut to 255 UTF-16 units.
std::vector<WindowInfo> visibleWindows(const std::vector<os::WindowEntry>& all);
/// visibleWindows of the desktop's list; empty where windows cannot be listed.
std::vector<WindowInfo> getActiveWindows(os::Windows& wins);

/// Where a snap position puts a window in a work area (x, y, width, height); nothing for the
/// state positions ("maximize", "minimize", "restore") and for unknown ones.
struct SnapRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SnapRect&) const = default;
};
std::optional<SnapRect> snapRect(const std::string& position, const os::WorkArea& area);

void focusWindow(os::Windows& wins, int64_t hwnd);
/// Errors "SetWindowPos failed: <cause>".
Status moveWindow(os::Windows& wins, int64_t hwnd, int x, int y, int width, int height);
/// Errors "unknown position: <text>" and moveWindow's.
Status snapWindow(os::Windows& wins, int64_t hwnd, const std::string& position);
/// The active window, restored first unless the position is "maximize" or "minimize".
Status snapForegroundWindow(os::Windows& wins, const std::string& position);

}  // namespace tulvo
