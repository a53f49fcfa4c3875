#pragma once
// The monitors of an X screen as RandR (1.5) lists them, else Xinerama's screens, else the whole
// screen; and the picks the window tools and captures make among them.
#include <X11/Xlib.h>

#include <vector>

namespace tulvo::os::x11 {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

/// Every active monitor in the server's order (the primary first where RandR names one); never
/// empty while the display is open.
std::vector<Rect> monitors(Display* d);
/// The monitor holding the point, else the one nearest to it.
Rect monitorAt(const std::vector<Rect>& all, int x, int y);
/// The monitor with the largest share of the rectangle (its centre's where none overlaps).
Rect monitorOf(const std::vector<Rect>& all, const Rect& r);
/// The part of `monitor` inside the desktop's work area (what panels and docks leave); the
/// monitor itself where they do not meet.
Rect intersect(const Rect& monitor, const Rect& workArea);

}  // namespace tulvo::os::x11
