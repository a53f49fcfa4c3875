#pragma once
// Picking a point on the screen and reading the colour there. A pick session holds the pointer
// and keyboard for as long as it lives, so the picking click goes nowhere else; ending the session
// releases them on every path.
//
// Threads: the page call that picks opens the session and uses it on that one thread only; open()
// may come from any thread.
// Absent: without a readable display (none, or Wayland) open() answers an error naming why; a null
// screen makes the picker answer "screen colour picker unavailable".
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/result.hpp"

namespace tulvo::os {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const ScreenRgb&) const = default;
};

/// What the user did while a pick session waited.
struct PickInput {
  enum Kind { kNone, kEscape, kClick };
  Kind kind = kNone;
  ScreenPoint at;  // where the left button went down (kClick)
};

class PickSession {
 public:
  virtual ~PickSession() = default;
  /// True while the left mouse button is held anywhere on the screen.
  virtual bool leftButtonDown() = 0;
  /// Takes the pointer and keyboard (crosshair cursor) until the session ends.
  virtual Status grab() = 0;
  /// Waits at most `wait` for Escape or a left click; kNone when neither came.
  virtual PickInput waitInput(std::chrono::milliseconds wait) = 0;
  /// The colour of the screen pixel at a point.
  virtual Result<ScreenRgb> pixelAt(ScreenPoint p) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  /// A session on the display; fails when there is none this process can read.
  virtual Result<std::unique_ptr<PickSession>> open() = 0;
};

}  // namespace tulvo::os
