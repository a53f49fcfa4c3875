// Screen capture on Linux: the X11 root window read with XGetImage (the primary screen's size),
// and the desktop's own region tool: the XDG screenshot portal, else gnome-screenshot, spectacle
// or flameshot, whichever is installed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"

namespace tulvo::os {

namespace {

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t at = 0;
  while (at <= p.size()) {
    size_t colon = p.find(':', at);
    std::string dir = p.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

int channelShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

class LinuxScreenCapture final : public ScreenCapture {
 public:
  explicit LinuxScreenCapture(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<CapturedScreen> captureFull() override {
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (wl && *wl) return fail("Failed to get screen DC");  // X11 cannot read a Wayland screen
    Display* d = openX11Display(nullptr);
    if (!d) return fail("Failed to get screen DC");
    ::Screen* s = DefaultScreenOfDisplay(d);
    int w = WidthOfScreen(s), h = HeightOfScreen(s);
    if (w <= 0 || h <= 0) {
      XCloseDisplay(d);
      return fail("Failed to get screen size");
    }
    XImage* img =
        XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) {
      XCloseDisplay(d);
      return fail("Failed to create bitmap");
    }
    CapturedScreen out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * h * 4);
    int rs = channelShift(img->red_mask), gs = channelShift(img->green_mask),
        bs = channelShift(img->blue_mask);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        uint8_t* o = &out.rgba[(size_t(y) * w + x) * 4];
        o[0] = uint8_t((p & img->red_mask) >> rs);
        o[1] = uint8_t((p & img->green_mask) >> gs);
        o[2] = uint8_t((p & img->blue_mask) >> bs);
        o[3] = 255;
      }
    XDestroyImage(img);
    XCloseDisplay(d);
    return out;
  }

  Status startRegionCapture() override {
    // The portal asks the user for the area itself and answers at once with a request handle.
    auto portal = spawn_->output(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
         "/org/freedesktop/portal/desktop", "--method",
         "org.freedesktop.portal.Screenshot.Screenshot", "", "{'interactive': <true>}"});
    if (portal && portal->exitCode == 0) return ok();
    if (onPath("gnome-screenshot"))
      return spawn_->start({"gnome-screenshot", "--area", "--clipboard"});
    if (onPath("spectacle"))
      return spawn_->start({"spectacle", "--region", "--background", "--copy-image"});
    if (onPath("flameshot")) return spawn_->start({"flameshot", "gui", "--clipboard"});
    return fail("no screenshot tool found: install gnome-screenshot, spectacle or flameshot");
  }

 private:
  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<ScreenCapture> makeLinuxScreenCapture(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<LinuxScreenCapture>(std::move(spawn));
}

}  // namespace tulvo::os
