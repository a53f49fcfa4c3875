#pragma once
// The countdown strip in the top right corner of the primary screen: a label, the remaining
// minutes:seconds and a thin progress bar. It never takes focus; a click closes it.
//
// Threads: any thread may call these. Implementations hold their own lock only to read or write
// their fields, never while calling back into a caller: a manager may hold its lock while calling
// in.
//
// Absent: without a desktop session show() answers "overlay unavailable: no desktop session",
// update() and hide() do nothing and running() is false; a null overlay shows nothing.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

/// Appearance, applied at the next repaint.
struct OverlayLook {
  bool dark = true;
  bool largeFont = false;
  bool boldFont = false;
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

/// Everything one paint of the 340 x 56 strip shows, derived from the countdown.
struct OverlayFrame {
  std::string label;
  std::string timeText;  // "%d:%02d" of the remaining time, or "Done"
  bool done = false;     // remaining reached 0: accent turns green
  int64_t remainingSec = 0;
  double progress = 0;   // 0..1
  int barWidth = 0;      // pixels of the bar along the bottom edge, 0 = not drawn
  Rgb background, border, track, labelColor, accent;
  int labelFontHeight = 0, labelFontWeight = 0, timeFontHeight = 0, timeFontWeight = 0;
};

inline constexpr int kOverlayWidth = 340, kOverlayHeight = 56;
inline constexpr int kOverlayRightMargin = 360, kOverlayTop = 20;

/// The frame for a countdown of `totalSec` seconds of which `elapsedSec` have passed
/// (elapsed = now - started, started = show time - (total - remaining given)).
OverlayFrame overlayFrame(const std::string& label, int64_t totalSec, double elapsedSec,
                          const OverlayLook& look);

/// Points of the strip whose colour a frame fixes exactly (the solid parts, not the text), so
/// every platform's painting is checked against the same expectations.
struct OverlayProbe {
  int x = 0, y = 0;
  Rgb color;
  const char* part = "";
};
std::vector<OverlayProbe> overlayProbes(const OverlayFrame& frame);

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  /// Sets the countdown; opens the window when none runs, else repaints it. At most one window.
  virtual Status show(const std::string& label, int64_t totalSec, int64_t remainingSec) = 0;
  /// Only while a window runs: changes label, total and remaining. Never opens the window.
  virtual void update(const std::string& label, int64_t totalSec, int64_t remainingSec) = 0;
  /// Asks a running window to close; nothing when none runs.
  virtual void hide() = 0;
  virtual void setLook(const OverlayLook& look) = 0;
  virtual OverlayLook look() const = 0;
  /// Whether a window exists and has not been asked to close.
  virtual bool running() const = 0;
};

/// What a platform's window shares: the countdown and the look under one lock, and the frame
/// they make now. Each window adds how it opens, repaints and closes.
class CountdownOverlay : public OverlayWindow {
 public:
  void setLook(const OverlayLook& look) override;
  OverlayLook look() const override;
  bool running() const override;

 protected:
  using Steady = std::chrono::steady_clock;
  /// With mu_ held (show): counts `label` from `remainingSec` of `totalSec` on.
  void startCountdown(const std::string& label, int64_t totalSec, int64_t remainingSec);
  /// With mu_ held (update): counting goes on from the last start; only another countdown
  /// (another label or length: the soonest timer changed) is re-anchored on its remaining time.
  void continueCountdown(const std::string& label, int64_t totalSec, int64_t remainingSec);
  /// The frame to paint now; takes mu_.
  OverlayFrame frame() const;

  mutable std::mutex mu_;
  bool running_ = false;

 private:
  std::string label_;
  int64_t total_ = 0;
  Steady::time_point startedAt_ = Steady::now();
  OverlayLook look_;
};

}  // namespace tulvo::os
