// Screen capture on Linux: the monitor under the pointer read from the X11 root window with
// XGetImage (a whole virtual desktop of several monitors is rarely the picture wanted),
// and the desktop's own region tool: the XDG screenshot portal, else gnome-screenshot, spectacle
// or flameshot, whichever is installed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"
#include "os/linux/x11_monitors.hpp"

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

bool onWayland() {
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return wl && *wl;
}

// A PNG's size from its IHDR chunk; 0 × 0 when the bytes are no PNG.
std::pair<int, int> pngSize(const std::string& png) {
  static const char sig[] = "\x89PNG\r\n\x1a\n";
  if (png.size() < 24 || png.compare(0, 8, sig, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be = [&](size_t at) {
    return int((uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3])));
  };
  return {be(16), be(20)};
}

struct PortalReply {
  bool done = false;
  guint32 response = 2;
  std::string uri;
};

void onPortalResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* params, gpointer data) {
  auto* reply = static_cast<PortalReply*>(data);
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &reply->response, &results);
  const gchar* uri = nullptr;
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) reply->uri = uri;
  if (results) g_variant_unref(results);
  reply->done = true;
}

// The desktop portal's Screenshot call: the answer comes as a Response signal on a request
// object whose path we name ourselves (handle_token), so the subscription is in place before
// the call and no answer can be missed. Runs on a private main context of the calling thread.
Result<CapturedScreen> portalScreenshot(std::chrono::seconds limit) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::string why = err ? err->message : "no session bus";
    if (err) g_error_free(err);
    return fail("Screenshot portal: " + why);
  }
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  std::string token = "tulvo" + std::to_string(std::random_device{}());
  std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  PortalReply reply;
  guint sub = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response",
      path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPortalResponse, &reply, nullptr);
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&opts, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  GVariant* handle = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Screenshot", "Screenshot", g_variant_new("(sa{sv})", "", &opts),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
  std::string failure;
  if (!handle) {
    failure = err ? err->message : "no answer";
    if (err) g_error_free(err);
  } else {
    g_variant_unref(handle);
    auto until = std::chrono::steady_clock::now() + limit;
    while (!reply.done && std::chrono::steady_clock::now() < until)
      if (!g_main_context_iteration(ctx, FALSE)) g_usleep(10 * 1000);
    if (!reply.done) failure = "no answer";
  }
  g_dbus_connection_signal_unsubscribe(bus, sub);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  g_object_unref(bus);
  if (!failure.empty()) return fail("Screenshot portal: " + failure);
  if (reply.response == 1) return fail("Screenshot cancelled");
  if (reply.response != 0 || reply.uri.empty())
    return fail("Screenshot portal: the desktop refused the screenshot");
  gchar* file = g_filename_from_uri(reply.uri.c_str(), nullptr, nullptr);
  if (!file) return fail("Screenshot portal: not a local file: " + reply.uri);
  auto bytes = readFile(file);
  g_free(file);
  if (!bytes) return fail("Screenshot portal: " + bytes.error());
  CapturedScreen out;
  out.png = std::move(*bytes);
  std::tie(out.width, out.height) = pngSize(out.png);
  if (out.width <= 0 || out.height <= 0)
    return fail("Screenshot portal: the picture is not a PNG file");
  return out;
}

class LinuxScreenCapture final : public ScreenCapture {
 public:
  explicit LinuxScreenCapture(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<CapturedScreen> captureFull() override {
    // X11 cannot read a Wayland screen: the compositor hands it out through the portal.
    if (onWayland()) return portalScreenshot(std::chrono::seconds(30));
    Display* d = openX11Display(nullptr);
    if (!d) return fail("Failed to get screen DC");
    Window root = DefaultRootWindow(d), rootRet = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, root, &rootRet, &child, &px, &py, &wx, &wy, &mask);
    x11::Rect mon = x11::monitorAt(x11::monitors(d), px, py);
    int w = mon.width, h = mon.height;
    if (w <= 0 || h <= 0) {
      XCloseDisplay(d);
      return fail("Failed to get screen size");
    }
    XImage* img = XGetImage(d, root, mon.x, mon.y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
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
