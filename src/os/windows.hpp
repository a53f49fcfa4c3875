#pragma once
// Top-level windows of the desktop: list, bring forward, move, change state, work areas.
//
// Threads: any thread; each call opens a connection of its own.
//
// Absent: where windows cannot be reached (Wayland, no display) every call answers
// "not available on this desktop"; a null capability answers the same.
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct WindowEntry {
  int64_t handle = 0;
  std::string title;
  bool visible = false;
  int x = 0, y = 0, width = 0, height = 0;  // frame rectangle in screen coordinates
};

struct WorkArea {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WorkArea&) const = default;
};

enum class WindowShow : uint8_t { kRestore, kMaximize, kMinimize };

inline constexpr const char* kWindowsUnavailable = "not available on this desktop";

class Windows {
 public:
  virtual ~Windows() = default;
  /// Every top-level window, front to back, visible or not.
  virtual Result<std::vector<WindowEntry>> list() = 0;
  /// Restores the window and makes it the active one.
  virtual Status focus(int64_t handle) = 0;
  virtual Status move(int64_t handle, int x, int y, int width, int height) = 0;
  virtual Status show(int64_t handle, WindowShow how) = 0;
  virtual Result<int64_t> foreground() = 0;
  /// The usable area of the monitor nearest to the window.
  virtual Result<WorkArea> workArea(int64_t handle) = 0;
};

}  // namespace tulvo::os
