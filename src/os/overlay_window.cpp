#include "os/overlay_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tulvo::os {

OverlayFrame overlayFrame(const std::string& label, int64_t totalSec, double elapsedSec,
                          const OverlayLook& look) {
  OverlayFrame f;
  f.label = label;
  if (totalSec > 0) {
    double rem = std::trunc(double(totalSec) - elapsedSec + 0.5);
    f.remainingSec = std::max<int64_t>(0, int64_t(rem));
    f.progress = elapsedSec / double(totalSec);
  }
  f.progress = std::clamp(f.progress, 0.0, 1.0);
  f.barWidth = int(double(kOverlayWidth) * f.progress);
  f.done = f.remainingSec <= 0;
  if (f.done) {
    f.timeText = "Done";
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", (long long)(f.remainingSec / 60),
                  (long long)(f.remainingSec % 60));
    f.timeText = buf;
  }
  if (look.dark) {
    f.background = {30, 30, 32};
    f.border = {58, 58, 62};
    f.track = {42, 42, 46};
    f.labelColor = {235, 235, 239};
  } else {
    f.background = {245, 245, 247};
    f.border = {208, 208, 212};
    f.track = {224, 224, 228};
    f.labelColor = {29, 29, 31};
  }
  f.accent = f.done ? Rgb{48, 209, 88} : Rgb{3, 169, 252};
  f.labelFontHeight = look.largeFont ? 18 : 16;
  f.labelFontWeight = look.boldFont ? 600 : 400;
  f.timeFontHeight = look.largeFont ? 21 : 18;
  f.timeFontWeight = look.boldFont ? 700 : 600;
  return f;
}

std::vector<OverlayProbe> overlayProbes(const OverlayFrame& f) {
  const int W = kOverlayWidth, H = kOverlayHeight, barY = H - 2;
  std::vector<OverlayProbe> p = {
      {W / 2, H / 2 - 8, f.background, "background"},
      {3, 3, f.background, "background"},
      {W / 2, 0, f.border, "top border"},
      {0, H / 2, f.border, "left border"},
      {W - 1, H / 2, f.border, "right border"},
      {W / 2, H - 4, f.background, "no bottom line"},
  };
  if (f.barWidth > 0) {
    p.push_back({0, barY, f.accent, "bar start"});
    p.push_back({f.barWidth - 1, barY, f.accent, "bar end"});
  }
  if (f.barWidth < W) {
    p.push_back({f.barWidth, barY, f.track, "track after the bar"});
    p.push_back({W - 2, H - 1, f.track, "track"});
  }
  return p;
}

void CountdownOverlay::setLook(const OverlayLook& look) {
  std::lock_guard lk(mu_);
  look_ = look;
}

OverlayLook CountdownOverlay::look() const {
  std::lock_guard lk(mu_);
  return look_;
}

bool CountdownOverlay::running() const {
  std::lock_guard lk(mu_);
  return running_;
}

void CountdownOverlay::startCountdown(const std::string& label, int64_t totalSec,
                                      int64_t remainingSec) {
  label_ = label;
  total_ = totalSec;
  startedAt_ = Steady::now() - std::chrono::seconds(totalSec - remainingSec);
}

void CountdownOverlay::continueCountdown(const std::string& label, int64_t totalSec,
                                         int64_t remainingSec) {
  if (label != label_ || totalSec != total_) startCountdown(label, totalSec, remainingSec);
}

OverlayFrame CountdownOverlay::frame() const {
  std::lock_guard lk(mu_);
  double elapsed = std::chrono::duration<double>(Steady::now() - startedAt_).count();
  return overlayFrame(label_, total_, elapsed, look_);
}

}  // namespace tulvo::os
