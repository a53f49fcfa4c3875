/*
 * Lists the visible windows and moves or snaps them through the os::Windows interface. A snap
 * first sorts out the state positions, then checks the name, then asks for the work area of the
 * window's screen and moves the window to the rectangle computed from it. The geometry itself is
 * pure and needs no desktop.
 */
#include "tools/windows_mgmt.hpp"

#include "core/utf8.hpp"

namespace tulvo {

namespace {

// At most 255 UTF-16 units, as the title buffer of the window list holds.
std::string cutTitle(const std::string& t) {
  // `keep` trails `i` by one code point, so the cut never splits a character. After 254 ASCII
  // letters an emoji would make 256 units, so it is dropped whole and 254 bytes remain.
  size_t units = 0, i = 0, keep = 0;
  while (i < t.size()) {
    size_t start = i;
    char32_t cp = utf8::decode(t, i);
    units += cp > 0xFFFF ? 2 : 1;
    if (units > 255) break;
    keep = i;
    (void)start;
  }
  return t.substr(0, keep);
}

}  // namespace

std::vector<WindowInfo> visibleWindows(const std::vector<os::WindowEntry>& all) {
  std::vector<WindowInfo> out;
  for (const auto& w : all) {
    if (!w.visible || w.title.empty() || w.title == "Program Manager") continue;
    if (w.width <= 0 || w.height <= 0) continue;
    out.push_back({cutTitle(w.title), w.handle, w.x, w.y, w.width, w.height});
  }
  return out;
}

std::vector<WindowInfo> getActiveWindows(os::Windows& wins) {
  auto all = wins.list();
  return all ? visibleWindows(*all) : std::vector<WindowInfo>{};
}

std::optional<SnapRect> snapRect(const std::string& p, const os::WorkArea& a) {
  int L = a.left, T = a.top, W = a.right - a.left, H = a.bottom - a.top, W2 = W / 2, H2 = H / 2;
  if (p == "left") return SnapRect{L, T, W2, H};
  if (p == "right") return SnapRect{L + W2, T, W2, H};
  if (p == "top") return SnapRect{L, T, W, H2};
  if (p == "bottom") return SnapRect{L, T + H2, W, H2};
  if (p == "top-left") return SnapRect{L, T, W2, H2};
  if (p == "top-right") return SnapRect{L + W2, T, W2, H2};
  if (p == "bottom-left") return SnapRect{L, T + H2, W2, H2};
  if (p == "bottom-right") return SnapRect{L + W2, T + H2, W2, H2};
  if (p == "center") {
    // Multiplying before dividing keeps the precision of integer arithmetic. A 1920 x 1040 area
    // gives 1280 x 693, placed 320 from the left and 173 from the top.
    int CW = W * 2 / 3, CH = H * 2 / 3;
    return SnapRect{L + (W - CW) / 2, T + (H - CH) / 2, CW, CH};
  }
  return std::nullopt;
}

void focusWindow(os::Windows& wins, int64_t hwnd) { (void)wins.focus(hwnd); }

Status moveWindow(os::Windows& wins, int64_t hwnd, int x, int y, int width, int height) {
  auto st = wins.move(hwnd, x, y, width, height);
  if (!st) return fail("SetWindowPos failed: " + st.error());
  return ok();
}

Status snapWindow(os::Windows& wins, int64_t hwnd, const std::string& position) {
  // The three state positions have no rectangle, so they are handled before the name check below.
  // The comma expression drops the result of show, so these report success in any case.
  if (position == "maximize") return (void)wins.show(hwnd, os::WindowShow::kMaximize), ok();
  if (position == "minimize") return (void)wins.show(hwnd, os::WindowShow::kMinimize), ok();
  if (position == "restore") return (void)wins.show(hwnd, os::WindowShow::kRestore), ok();
  os::WorkArea area{0, 0, 0, 0};
  // Whether a name is known does not depend on the area, so an all-zero one is enough to test it.
  // An unknown name is thus reported before the system is asked for anything, and `r` below surely
  // holds a value.
  bool known = snapRect(position, area).has_value();
  if (!known) return fail("unknown position: " + position);
  auto wa = wins.workArea(hwnd);
  if (!wa) return fail(wa.error());
  auto r = snapRect(position, *wa);
  return moveWindow(wins, hwnd, r->x, r->y, r->width, r->height);
}

Status snapForegroundWindow(os::Windows& wins, const std::string& position) {
  auto fg = wins.foreground();
  if (!fg) return fail(fg.error());
  // Restoring comes first so that the rectangle is applied to a window in its normal state. A
  // failed restore does not stop the snap.
  if (position != "maximize" && position != "minimize")
    (void)wins.show(*fg, os::WindowShow::kRestore);
  return snapWindow(wins, *fg, position);
}

}  // namespace tulvo
