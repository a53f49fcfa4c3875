// The X11 window, screen and hot key capabilities against a private Xvfb server with windows this
// test creates itself (no window manager runs, so the plain-Xlib paths are the ones taken).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "os/linux/linux_os.hpp"
#include "tools/windows_mgmt.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Status

extern char** environ;

namespace tulvo::os {
namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class WindowsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Xvfb is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",           "-displayfd", fd.c_str(), "-screen", "0",
                          screen().c_str(), "-nolisten",  "tcp",      nullptr};
    int rc = posix_spawnp(&xvfb_, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      GTEST_SKIP() << "Xvfb could not be started";
    }
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    close(fds[0]);
    ASSERT_FALSE(num.empty());
    display_ = ":" + num;
    dispEnv_.emplace("DISPLAY", display_.c_str());
    waylandEnv_.emplace("WAYLAND_DISPLAY", nullptr);
    sessionEnv_.emplace("XDG_SESSION_TYPE", nullptr);
    d_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  Window window(const char* title, int x, int y, int w, int h, bool map = true) {
    XSetWindowAttributes a{};
    a.background_pixel = 0x00ff00;
    Window win = XCreateWindow(d_, DefaultRootWindow(d_), x, y, unsigned(w), unsigned(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
    if (title) XStoreName(d_, win, title);
    if (map) XMapRaised(d_, win);
    XSync(d_, False);
    return win;
  }

  virtual const std::string& screen() const {
    static const std::string s = "800x600x24";
    return s;
  }

  pid_t xvfb_ = -1;
  std::string display_;
  std::optional<ScopedEnv> dispEnv_, waylandEnv_, sessionEnv_;
  Display* d_ = nullptr;
};

TEST_F(WindowsX11, ListsVisibleTitledWindowsFrontToBackAndMovesThem) {
  Window back = window("Back window", 10, 10, 300, 200);
  Window front = window("Front window", 50, 60, 320, 240);
  window("Unmapped", 0, 0, 100, 100, false);
  window(nullptr, 0, 0, 100, 100);
  auto wins = makeX11Windows();
  auto rows = getActiveWindows(*wins);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (WindowInfo{"Front window", int64_t(front), 50, 60, 320, 240}));
  EXPECT_EQ(rows[1].hwnd, int64_t(back));

  ASSERT_TRUE(tulvo::snapWindow(*wins, int64_t(back), "right"));
  XSync(d_, False);
  XWindowAttributes a{};
  XGetWindowAttributes(d_, back, &a);
  EXPECT_EQ(a.x, 400);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 400);
  EXPECT_EQ(a.height, 600);

  tulvo::focusWindow(*wins, int64_t(back));
  auto fg = wins->foreground();
  ASSERT_TRUE(fg) << fg.error();
  EXPECT_EQ(*fg, int64_t(back));

  ASSERT_TRUE(tulvo::snapWindow(*wins, int64_t(front), "minimize"));
  XSync(d_, False);
  XGetWindowAttributes(d_, front, &a);
  EXPECT_NE(a.map_state, IsViewable);
  // A window that is gone answers an error, and the process lives on.
  XDestroyWindow(d_, back);
  XSync(d_, False);
  auto gone = tulvo::moveWindow(*wins, int64_t(back), 0, 0, 10, 10);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("SetWindowPos failed: ")) << gone.error();
}

TEST_F(WindowsX11, CapturesTheScreenPixels) {
  window("Green", 0, 0, 800, 600);
  auto cap = makeLinuxScreenCapture(makeLinuxSpawn());
  auto shot = cap->captureFull();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->width, 800);
  EXPECT_EQ(shot->height, 600);
  const uint8_t* p = &shot->rgba[(size_t(300) * 800 + 400) * 4];
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 255);
}

// Two monitors side by side on one 1600×600 screen, declared as RandR monitors.
class WindowsX11TwoMonitors : public WindowsX11 {
 protected:
  const std::string& screen() const override {
    static const std::string s = "1600x600x24";
    return s;
  }
  void SetUp() override {
    WindowsX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int major = 0, minor = 0;
    if (!XRRQueryVersion(d_, &major, &minor) || major * 100 + minor < 105)
      GTEST_SKIP() << "the X server has no RandR 1.5 monitors";
    for (int i = 0; i < 2; ++i) {
      XRRMonitorInfo* m = XRRAllocateMonitor(d_, 0);
      m->name = XInternAtom(d_, i ? "B" : "A", False);
      m->primary = i == 0;
      m->x = 800 * i;
      m->width = 800;
      m->height = 600;
      m->mwidth = 200;
      m->mheight = 150;
      XRRSetMonitor(d_, DefaultRootWindow(d_), m);
      XRRFreeMonitors(m);
    }
    XSync(d_, False);
  }
};

TEST_F(WindowsX11TwoMonitors, SnapsWithinTheWindowsMonitorAndCapturesThePointersMonitor) {
  Window w = window("Right monitor", 900, 100, 300, 200);
  auto wins = makeX11Windows();
  ASSERT_TRUE(tulvo::snapWindow(*wins, int64_t(w), "left"));
  XSync(d_, False);
  XWindowAttributes a{};
  XGetWindowAttributes(d_, w, &a);
  EXPECT_EQ(a.x, 800);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 400);
  EXPECT_EQ(a.height, 600);

  XWarpPointer(d_, None, DefaultRootWindow(d_), 0, 0, 0, 0, 1000, 300);
  XSync(d_, False);
  auto cap = makeLinuxScreenCapture(makeLinuxSpawn());
  auto shot = cap->captureFull();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->width, 800);
  EXPECT_EQ(shot->height, 600);
  // The snapped window fills the left half of the right monitor: green there, black beyond.
  EXPECT_EQ(shot->rgba[(size_t(300) * 800 + 100) * 4 + 1], 255);
  EXPECT_EQ(shot->rgba[(size_t(300) * 800 + 700) * 4 + 1], 0);
}

TEST(WindowsWayland, AnswersNotAvailable) {
  ScopedEnv wl("WAYLAND_DISPLAY", "wayland-0");
  auto wins = makeX11Windows();
  auto list = wins->list();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "not available on this desktop");
  EXPECT_FALSE(wins->foreground());
}

}  // namespace
}  // namespace tulvo::os

namespace tulvo::os {
namespace {

// Another client holds Alt+Space: the hot key says so, even while the process-wide Xlib error
// handler is one that swallows every error (GTK installs such a handler around each of its
// error traps on the main thread, at any moment).
int swallowEveryError(Display*, XErrorEvent*) { return 0; }

TEST_F(WindowsX11, AHeldHotKeyIsReportedWhateverTheGlobalErrorHandler) {
  auto hotkeys = makeX11Hotkeys();
  const uint32_t space = 0x20;
  ASSERT_TRUE(hotkeys->registerKey(kHotkeyAlt, space)) << "free at first";
  hotkeys->unregisterKey();

  KeyCode code = XKeysymToKeycode(d_, XK_space);
  XGrabKey(d_, code, Mod1Mask, DefaultRootWindow(d_), True, GrabModeAsync, GrabModeAsync);
  XSync(d_, False);
  XErrorHandler before = XSetErrorHandler(swallowEveryError);
  auto held = hotkeys->registerKey(kHotkeyAlt, space);
  XSetErrorHandler(before);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "the combination is already held by another program");

  XUngrabKey(d_, code, Mod1Mask, DefaultRootWindow(d_));
  XSync(d_, False);
  EXPECT_TRUE(hotkeys->registerKey(kHotkeyAlt, space)) << "free again once released";
}

}  // namespace
}  // namespace tulvo::os
