// Top-level windows on X11 through EWMH: _NET_CLIENT_LIST_STACKING for the list (front to back),
// _NET_ACTIVE_WINDOW, _NET_WM_STATE and _NET_WORKAREA where a window manager offers them, plain
// Xlib calls where none runs. Each call opens a connection of its own. Wayland: nothing can be
// reached, every call answers "not available on this desktop".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ranges>
#include <string>
#include <vector>

#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"
#include "os/linux/x11_monitors.hpp"

namespace tulvo::os {

namespace {

bool onWayland() {
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wl && *wl) || (type && std::string(type) == "wayland");
}

class Conn {
 public:
  Conn() {
    if (onWayland()) return;
    d_ = openX11Display(nullptr);
    // Errors (a window closed meanwhile) are recorded for sync(), never fatal.
    if (d_) keepX11Errors(d_);
  }
  ~Conn() {
    if (!d_) return;
    XSync(d_, False);
    closeX11Display(d_);
  }
  Display* d() const { return d_; }
  Window root() const { return DefaultRootWindow(d_); }
  Atom atom(const char* n) const { return XInternAtom(d_, n, False); }

  /// Waits for the server and answers the error text of what was sent since the last check.
  std::string sync() {
    XSync(d_, False);
    int code = takeX11Error(d_);
    if (code == 0) return "";
    char text[256] = {0};
    XGetErrorText(d_, code, text, sizeof text - 1);
    return text;
  }

  std::vector<unsigned long> cardinals(Window w, const char* prop, Atom type) {
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d_, w, atom(prop), 0, 4096, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
  }

  std::string title(Window w) {
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"),
                           &actual, &format, &n, &after, &data) == Success &&
        data && format == 8)
      out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    if (out.empty()) {
      char* name = nullptr;
      if (XFetchName(d_, w, &name) && name) {
        out = name;
        XFree(name);
      }
    }
    return out;
  }

  bool hasWindowManager() {
    return !cardinals(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  }

  void clientMessage(Window w, const char* type, long a0, long a1, long a2, long a3 = 0) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a0;
    ev.xclient.data.l[1] = a1;
    ev.xclient.data.l[2] = a2;
    ev.xclient.data.l[3] = a3;
    XSendEvent(d_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }

 private:
  Display* d_ = nullptr;
};

class X11Windows final : public Windows {
 public:
  Result<std::vector<WindowEntry>> list() override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    std::vector<unsigned long> stack =
        c.cardinals(c.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (stack.empty()) {
      // No window manager: the root's children are the top-level windows, bottom to top.
      Window rootRet, parent, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(c.d(), c.root(), &rootRet, &parent, &kids, &n)) stack.assign(kids, kids + n);
      if (kids) XFree(kids);
    }
    Atom hidden = c.atom("_NET_WM_STATE_HIDDEN"), desktop = c.atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
         dock = c.atom("_NET_WM_WINDOW_TYPE_DOCK");
    std::vector<WindowEntry> out;
    for (unsigned long id : std::views::reverse(stack)) {
      Window w = Window(id);
      XWindowAttributes a{};
      if (!XGetWindowAttributes(c.d(), w, &a) || a.c_class == InputOnly) continue;
      WindowEntry e;
      e.handle = int64_t(w);
      e.title = c.title(w);
      bool isHidden = false, isDesktop = false;
      for (auto s : c.cardinals(w, "_NET_WM_STATE", XA_ATOM))
        isHidden = isHidden || Atom(s) == hidden;
      for (auto t : c.cardinals(w, "_NET_WM_WINDOW_TYPE", XA_ATOM))
        isDesktop = isDesktop || Atom(t) == desktop || Atom(t) == dock;
      if (isDesktop) continue;  // the desktop and panels are not windows to switch to
      e.visible = a.map_state == IsViewable && !isHidden;
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(c.d(), w, c.root(), 0, 0, &x, &y, &child);
      auto frame = c.cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
      long l = frame.size() == 4 ? long(frame[0]) : 0, r = frame.size() == 4 ? long(frame[1]) : 0;
      long t = frame.size() == 4 ? long(frame[2]) : 0, b = frame.size() == 4 ? long(frame[3]) : 0;
      e.x = x - int(l);
      e.y = y - int(t);
      e.width = a.width + int(l + r);
      e.height = a.height + int(t + b);
      out.push_back(std::move(e));
    }
    c.sync();
    return out;
  }

  Status focus(int64_t h) override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    Window w = Window(h);
    XMapRaised(c.d(), w);
    if (c.hasWindowManager()) c.clientMessage(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    else XSetInputFocus(c.d(), w, RevertToParent, CurrentTime);
    std::string err = c.sync();
    if (!err.empty()) return fail(err);
    return ok();
  }

  Status move(int64_t h, int x, int y, int width, int height) override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    if (width <= 0 || height <= 0) return fail("invalid size");
    Window w = Window(h);
    // Given as the frame's rectangle: the client area sits inside the frame extents.
    auto frame = c.cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    int l = frame.size() == 4 ? int(frame[0]) : 0, r = frame.size() == 4 ? int(frame[1]) : 0;
    int t = frame.size() == 4 ? int(frame[2]) : 0, b = frame.size() == 4 ? int(frame[3]) : 0;
    int cw = std::max(1, width - l - r), ch = std::max(1, height - t - b);
    // A configure request: window managers place the frame so the client lands here.
    XMoveResizeWindow(c.d(), w, x, y, unsigned(cw), unsigned(ch));
    XMapWindow(c.d(), w);
    std::string err = c.sync();
    if (!err.empty()) return fail(err);
    return ok();
  }

  Status show(int64_t h, WindowShow how) override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    Window w = Window(h);
    long vert = long(c.atom("_NET_WM_STATE_MAXIMIZED_VERT")),
         horz = long(c.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    bool wm = c.hasWindowManager();
    switch (how) {
      case WindowShow::kMinimize:
        // Iconifying is the window manager's job; without one the window is only taken off
        // the screen, and "restore" maps it again.
        if (wm) XIconifyWindow(c.d(), w, DefaultScreen(c.d()));
        else XUnmapWindow(c.d(), w);
        break;
      case WindowShow::kMaximize:
        if (wm) {
          c.clientMessage(w, "_NET_WM_STATE", 1, vert, horz, 2);
        } else {
          auto area = workAreaOf(c, w);
          XMoveResizeWindow(c.d(), w, area.left, area.top, unsigned(area.right - area.left),
                            unsigned(area.bottom - area.top));
        }
        XMapRaised(c.d(), w);
        break;
      case WindowShow::kRestore:
        if (wm) c.clientMessage(w, "_NET_WM_STATE", 0, vert, horz, 2);
        XMapWindow(c.d(), w);
        break;
    }
    std::string err = c.sync();
    if (!err.empty()) return fail(err);
    return ok();
  }

  Result<int64_t> foreground() override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    auto active = c.cardinals(c.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    Window w = active.empty() ? 0 : Window(active[0]);
    if (!w) {
      int revert = 0;
      XGetInputFocus(c.d(), &w, &revert);
      // Focus may sit on a child: climb to the root's child.
      while (w && w != PointerRoot && w != c.root()) {
        Window rootRet, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(c.d(), w, &rootRet, &parent, &kids, &n)) break;
        if (kids) XFree(kids);
        if (parent == c.root()) break;
        w = parent;
      }
    }
    if (!w || w == PointerRoot || w == c.root()) return fail("no foreground window found");
    return int64_t(w);
  }

  Result<WorkArea> workArea(int64_t hwnd) override {
    Conn c;
    if (!c.d()) return fail(kWindowsUnavailable);
    return workAreaOf(c, Window(hwnd));
  }

 private:
  // The work area of the monitor the window is mostly on: _NET_WORKAREA spans the whole virtual
  // desktop, so it is cut to that monitor.
  static WorkArea workAreaOf(Conn& c, Window w) {
    auto all = x11::monitors(c.d());
    x11::Rect win{0, 0, 1, 1};
    XWindowAttributes a{};
    Window child = 0;
    if (w && XGetWindowAttributes(c.d(), w, &a))
      XTranslateCoordinates(c.d(), w, c.root(), 0, 0, &win.x, &win.y, &child),
          win.width = std::max(a.width, 1), win.height = std::max(a.height, 1);
    c.sync();  // a window gone meanwhile is no error here
    x11::Rect mon = x11::monitorOf(all, win);
    auto desk = c.cardinals(c.root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    auto areas = c.cardinals(c.root(), "_NET_WORKAREA", XA_CARDINAL);
    size_t i = desk.empty() ? 0 : size_t(desk[0]) * 4;
    if (areas.size() >= i + 4)
      mon = x11::intersect(
          mon, {int(areas[i]), int(areas[i + 1]), int(areas[i + 2]), int(areas[i + 3])});
    return WorkArea{mon.x, mon.y, mon.x + mon.width, mon.y + mon.height};
  }
};

}  // namespace

std::shared_ptr<Windows> makeX11Windows() { return std::make_shared<X11Windows>(); }

}  // namespace tulvo::os
