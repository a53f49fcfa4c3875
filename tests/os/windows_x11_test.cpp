// The X11 window and screen capabilities against a private Xvfb server with windows this test
// creates itself (no window manager runs, so the plain-Xlib paths are the ones taken).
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
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                          "800x600x24", "-nolisten",  "tcp",      nullptr};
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
