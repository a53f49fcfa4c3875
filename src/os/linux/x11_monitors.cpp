// clang-format off: the extensions need Xlib's Status macro, which the project's header keeps.
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include "os/linux/x11_monitors.hpp"

#include <algorithm>
#include <climits>

namespace tulvo::os::x11 {

std::vector<Rect> monitors(Display* d) {
  std::vector<Rect> out;
  Window root = DefaultRootWindow(d);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (XRRQueryExtension(d, &ev, &err) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    if (XRRMonitorInfo* m = XRRGetMonitors(d, root, True, &n)) {
      for (int i = 0; i < n; ++i) {
        Rect r{m[i].x, m[i].y, m[i].width, m[i].height};
        if (r.width <= 0 || r.height <= 0) continue;
        if (m[i].primary) out.insert(out.begin(), r);
        else out.push_back(r);
      }
      XRRFreeMonitors(m);
    }
  }
  if (out.empty() && XineramaQueryExtension(d, &ev, &err) && XineramaIsActive(d)) {
    int n = 0;
    if (XineramaScreenInfo* s = XineramaQueryScreens(d, &n)) {
      for (int i = 0; i < n; ++i)
        if (s[i].width > 0 && s[i].height > 0)
          out.push_back({s[i].x_org, s[i].y_org, s[i].width, s[i].height});
      XFree(s);
    }
  }
  if (out.empty()) {
    ::Screen* s = DefaultScreenOfDisplay(d);
    out.push_back({0, 0, WidthOfScreen(s), HeightOfScreen(s)});
  }
  return out;
}

Rect monitorAt(const std::vector<Rect>& all, int x, int y) {
  Rect best = all.empty() ? Rect{} : all.front();
  long long bestDist = LLONG_MAX;
  for (const auto& m : all) {
    if (m.contains(x, y)) return m;
    long long dx = std::max({m.x - x, 0, x - (m.x + m.width - 1)});
    long long dy = std::max({m.y - y, 0, y - (m.y + m.height - 1)});
    if (dx * dx + dy * dy < bestDist) bestDist = dx * dx + dy * dy, best = m;
  }
  return best;
}

Rect intersect(const Rect& a, const Rect& b) {
  int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  int r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
  if (r <= l || btm <= t) return a;
  return {l, t, r - l, btm - t};
}

Rect monitorOf(const std::vector<Rect>& all, const Rect& r) {
  long long bestArea = 0;
  const Rect* best = nullptr;
  for (const auto& m : all) {
    int l = std::max(m.x, r.x), t = std::max(m.y, r.y);
    int rr = std::min(m.x + m.width, r.x + r.width), b = std::min(m.y + m.height, r.y + r.height);
    long long area = rr > l && b > t ? (long long)(rr - l) * (b - t) : 0;
    if (area > bestArea) bestArea = area, best = &m;
  }
  return best ? *best : monitorAt(all, r.x + r.width / 2, r.y + r.height / 2);
}

}  // namespace tulvo::os::x11
