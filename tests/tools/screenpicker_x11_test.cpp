// The X11 picker against a private Xvfb server, driven with xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"
#include "tools/screenpicker.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#undef Status

extern char** environ;

namespace tulvo::os {
namespace {

using namespace std::chrono_literals;

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Sets an environment variable for the test's life and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScreenX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("Xvfb") || !haveTool("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup.sh installs both)";
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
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
    ASSERT_FALSE(num.empty()) << "Xvfb did not report a display";
    display_ = ":" + num;
    env_.push_back(std::make_unique<EnvVar>("DISPLAY", display_.c_str()));
    env_.push_back(std::make_unique<EnvVar>("WAYLAND_DISPLAY", nullptr));
    env_.push_back(std::make_unique<EnvVar>("XDG_SESSION_TYPE", nullptr));
    d_ = openX11Display(display_.c_str());
    ASSERT_NE(d_, nullptr);
    root_ = DefaultRootWindow(d_);
    // A known desktop colour, and a window of another colour on top of it.
    XSetWindowBackground(d_, root_, pixel(18, 52, 86));
    XClearWindow(d_, root_);
    XSetWindowAttributes a{};
    a.background_pixel = pixel(250, 128, 114);
    a.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask;
    win_ = XCreateWindow(d_, root_, 100, 100, 200, 200, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &a);
    XMapRaised(d_, win_);
    XSetInputFocus(d_, win_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }

  void TearDown() override {
    if (d_) XCloseDisplay(d_);
    env_.clear();
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  unsigned long pixel(int r, int g, int b) {
    XColor c{};
    c.red = uint16_t(r * 257), c.green = uint16_t(g * 257), c.blue = uint16_t(b * 257);
    XAllocColor(d_, DefaultColormap(d_, DefaultScreen(d_)), &c);
    return c.pixel;
  }

  void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  }

  // Whether some other client holds the pointer, tested by trying to take it ourselves.
  bool pointerTaken() {
    int r = XGrabPointer(d_, root_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                         None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(d_, CurrentTime);
    XSync(d_, False);
    return r == AlreadyGrabbed;
  }
  bool keyboardTaken() {
    int r = XGrabKeyboard(d_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (r == GrabSuccess) XUngrabKeyboard(d_, CurrentTime);
    XSync(d_, False);
    return r == AlreadyGrabbed;
  }

  // Input that reached the test window rather than the picker.
  int eventsAtWindow() {
    XSync(d_, False);
    int n = 0;
    XEvent ev;
    while (XCheckWindowEvent(d_, win_, ButtonPressMask | ButtonReleaseMask | KeyPressMask, &ev))
      ++n;
    return n;
  }

  pid_t xvfb_ = 0;
  std::string display_;
  std::vector<std::unique_ptr<EnvVar>> env_;
  Display* d_ = nullptr;
  Window root_ = 0, win_ = 0;
};

TEST_F(ScreenX11, ClickIsTakenFromEveryWindowAndReadsThePixel) {
  auto screen = makeX11Screen();
  auto s = screen->open();
  ASSERT_TRUE(s) << s.error();
  auto& session = *s;

  xdotool("mousemove 150 160 mousedown 1");
  EXPECT_TRUE(session->leftButtonDown());
  xdotool("mouseup 1");
  EXPECT_FALSE(session->leftButtonDown());
  eventsAtWindow();

  ASSERT_TRUE(session->grab());
  EXPECT_TRUE(pointerTaken());
  EXPECT_TRUE(keyboardTaken());
  xdotool("mousemove 150 160 click 1");
  PickInput in = session->waitInput(5s);
  ASSERT_EQ(in.kind, PickInput::kClick);
  EXPECT_EQ(in.at, (ScreenPoint{150, 160}));
  EXPECT_EQ(session->pixelAt(in.at), (ScreenRgb{250, 128, 114}));
  EXPECT_EQ(session->pixelAt({10, 10}), (ScreenRgb{18, 52, 86}));
  EXPECT_EQ(session->pixelAt({5000, -3}), (ScreenRgb{18, 52, 86}));  // clamped to the screen

  session.reset();
  EXPECT_FALSE(pointerTaken());
  EXPECT_FALSE(keyboardTaken());
  EXPECT_EQ(eventsAtWindow(), 0);
}

TEST_F(ScreenX11, EscapeIsReportedAndOtherKeysAreNot) {
  auto s = makeX11Screen()->open();
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE((*s)->grab());
  xdotool("key a");
  EXPECT_EQ((*s)->waitInput(200ms).kind, PickInput::kNone);
  xdotool("key Escape");
  EXPECT_EQ((*s)->waitInput(5s).kind, PickInput::kEscape);
  s->reset();
  EXPECT_FALSE(keyboardTaken());
  EXPECT_EQ(eventsAtWindow(), 0);
}

TEST_F(ScreenX11, WholePickAnswersTheColourText) {
  // Clicks once the picker holds the pointer.
  std::atomic<bool> done{false};
  std::thread user([&] {
    Display* u = openX11Display(display_.c_str());
    auto taken = [&] {
      int r = XGrabPointer(u, DefaultRootWindow(u), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime);
      if (r == GrabSuccess) XUngrabPointer(u, CurrentTime);
      XSync(u, False);
      return r == AlreadyGrabbed;
    };
    while (!done && !taken()) std::this_thread::sleep_for(10ms);
    XCloseDisplay(u);
    if (!done) std::system("xdotool mousemove 120 290 click 1");
  });
  int hidden = 0, shown = 0;
  ScreenPickerHooks hooks;
  hooks.hideWindow = [&] { ++hidden; };
  hooks.showWindow = [&] { ++shown; };
  hooks.sleep = [](std::chrono::milliseconds) {};
  auto r = pickScreenColor(*makeX11Screen(), SystemClock{}, hooks);
  done = true;
  user.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "#FA8072");
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(pointerTaken());
}

TEST(ScreenX11Env, NoDisplayOrWaylandAnswersAnError) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* session;
    const char* error;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "screen colour picking needs a display"},
      {"", nullptr, "x11", "screen colour picking needs a display"},
      {":0", "wayland-0", nullptr, "screen colour picking is not available on Wayland"},
      {":0", nullptr, "wayland", "screen colour picking is not available on Wayland"},
  };
  for (const Case& c : cases) {
    EnvVar d("DISPLAY", c.display), w("WAYLAND_DISPLAY", c.wayland),
        t("XDG_SESSION_TYPE", c.session);
    auto s = makeX11Screen()->open();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.error);
  }
}

}  // namespace
}  // namespace tulvo::os
