#pragma once
// Capturing the screen: the primary screen as pixels, and the desktop's own region tool.
//
// Threads: any thread; each capture opens what it needs (a display connection, the portal) itself.
//
// Absent: where no display can be read captureFull answers "Failed to get screen DC"; a null
// capability answers "screen capture unavailable".
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct CapturedScreen {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width × height × 4, top-down, alpha 255
  std::string png;            // or the picture already as PNG file bytes (rgba then empty)
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  /// The primary screen (Linux: the monitor under the pointer on X11; on Wayland the desktop
  /// portal's picture of the screen, as PNG). Errors are the capture's own words ("Failed to get
  /// screen size", "Failed to get screen DC", "Failed to create bitmap"; on Wayland the portal's
  /// "Screenshot cancelled" or "Screenshot portal: <cause>").
  virtual Result<CapturedScreen> captureFull() = 0;
  /// Starts the desktop's region tool, which puts the chosen area on the clipboard itself.
  virtual Status startRegionCapture() = 0;
};

}  // namespace tulvo::os
