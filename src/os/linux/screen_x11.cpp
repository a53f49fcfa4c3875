// Colour picking on X11. Each pick opens a display connection of its own: a full-screen
// input-only window with a crosshair cursor takes the pointer and keyboard, so the picking click
// reaches no other window; the pixel is read from the root window. Closing the connection
// releases the grabs and the window even if an earlier step failed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#undef Status  // Xlib's macro; the project's Status is meant below

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"

namespace tulvo::os {

namespace {

bool onWayland() {
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (wl && *wl) || (type && std::string(type) == "wayland");
}

class X11PickSession final : public PickSession {
 public:
  // The connection's errors are kept to itself and not read: the failing call answers that
  // itself (XGetImage gives no image).
  explicit X11PickSession(Display* d) : d_(d), root_(DefaultRootWindow(d)) { keepX11Errors(d_); }

  ~X11PickSession() override {
    if (grabbed_) {
      XUngrabKeyboard(d_, CurrentTime);
      XUngrabPointer(d_, CurrentTime);
    }
    if (win_) XDestroyWindow(d_, win_);
    if (cursor_) XFreeCursor(d_, cursor_);
    XSync(d_, False);
    closeX11Display(d_);
  }

  bool leftButtonDown() override {
    Window rootRet, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    if (!XQueryPointer(d_, root_, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    return (mask & Button1Mask) != 0;
  }

  Status grab() override {
    if (grabbed_) return ok();
    XWindowAttributes ra;
    if (!XGetWindowAttributes(d_, root_, &ra)) return fail("cannot read the screen size");
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask;
    cursor_ = XCreateFontCursor(d_, XC_crosshair);
    a.cursor = cursor_;
    win_ = XCreateWindow(d_, root_, 0, 0, unsigned(ra.width), unsigned(ra.height), 0, 0, InputOnly,
                         CopyFromParent, CWOverrideRedirect | CWEventMask | CWCursor, &a);
    XMapRaised(d_, win_);
    XSync(d_, False);
    // Another client may still hold a grab for a moment (a menu closing, the launcher hiding).
    int pointer = GrabNotViewable, keyboard = GrabNotViewable;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (pointer != GrabSuccess)
        pointer = XGrabPointer(d_, win_, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                               GrabModeAsync, None, cursor_, CurrentTime);
      if (keyboard != GrabSuccess)
        keyboard = XGrabKeyboard(d_, win_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      grabbed_ = pointer == GrabSuccess || keyboard == GrabSuccess;
      if (pointer == GrabSuccess && keyboard == GrabSuccess) return ok();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return fail(pointer != GrabSuccess ? "another program holds the mouse"
                                       : "another program holds the keyboard");
  }

  PickInput waitInput(std::chrono::milliseconds wait) override {
    auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape)
          return {PickInput::kEscape, {}};
        if (ev.type == ButtonPress && ev.xbutton.button == Button1) {
          PickInput in{PickInput::kClick, {ev.xbutton.x_root, ev.xbutton.y_root}};
          awaitRelease();
          return in;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      ::poll(&p, 1, int(left.count()));
    }
  }

  Result<ScreenRgb> pixelAt(ScreenPoint at) override {
    XWindowAttributes ra;
    if (!XGetWindowAttributes(d_, root_, &ra)) return fail("cannot read the screen size");
    int x = std::clamp(at.x, 0, ra.width - 1), y = std::clamp(at.y, 0, ra.height - 1);
    XImage* img = XGetImage(d_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return fail("cannot read the screen");
    XColor c{};
    c.pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    // The colour map turns the pixel value into channels whatever the visual's depth and layout.
    XQueryColor(d_, ra.colormap ? ra.colormap : DefaultColormap(d_, DefaultScreen(d_)), &c);
    return ScreenRgb{uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
  }

 private:
  // Keeps the grab until the picking button comes up, so its release reaches no other window.
  void awaitRelease() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent ev;
        XNextEvent(d_, &ev);
        if (ev.type == ButtonRelease && ev.xbutton.button == Button1) return;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      ::poll(&p, 1, int(left.count()));
    }
  }

  Display* d_;
  Window root_;
  Window win_ = 0;
  Cursor cursor_ = 0;
  bool grabbed_ = false;
};

class X11Screen final : public Screen {
 public:
  Result<std::unique_ptr<PickSession>> open() override {
    if (onWayland()) return fail("screen colour picking is not available on Wayland");
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return fail("screen colour picking needs a display");
    Display* d = openX11Display(name);
    if (!d) return fail(std::string("cannot open display ") + name);
    return std::make_unique<X11PickSession>(d);
  }
};

}  // namespace

std::shared_ptr<Screen> makeX11Screen() { return std::make_shared<X11Screen>(); }

}  // namespace tulvo::os
