// The Wayland capture path against a stand-in desktop portal on a private session bus: the
// Screenshot call, the Response signal on the request path we named, the picture read from its
// file, and the portal's refusals as errors.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)";

// A 3 × 2 PNG's first 24 bytes are all the capture reads of it besides the whole file.
std::string tinyPng() {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0", 29);
  return s + std::string("rest of the file", 16);
}

// Read and set by the test and by the bus thread (the bus's socket orders them, which the race
// checker cannot see): each touch under the lock.
struct Portal {
  guint32 response = 0;  // what the stand-in answers: 0 done, 1 cancelled
  std::string uri;
  std::string lastToken;
  bool sawInteractive = true;
  std::mutex mu;
  template <class F>
  auto with(F f) {
    std::lock_guard lk(mu);
    return f(*this);
  }
};

void onCall(GDBusConnection* conn, const gchar* sender, const gchar*, const gchar*, const gchar*,
            GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
  auto* p = static_cast<Portal*>(data);
  std::lock_guard lk(p->mu);
  const gchar* parent = nullptr;
  GVariant* opts = nullptr;
  g_variant_get(params, "(&s@a{sv})", &parent, &opts);
  const gchar* token = nullptr;
  g_variant_lookup(opts, "handle_token", "&s", &token);
  gboolean interactive = TRUE;
  g_variant_lookup(opts, "interactive", "b", &interactive);
  p->sawInteractive = interactive;
  p->lastToken = token ? token : "";
  std::string name = sender + 1;
  for (char& c : name)
    if (c == '.') c = '_';
  std::string path = "/org/freedesktop/portal/desktop/request/" + name + "/" + p->lastToken;
  g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
  GVariantBuilder res;
  g_variant_builder_init(&res, G_VARIANT_TYPE("a{sv}"));
  if (!p->uri.empty())
    g_variant_builder_add(&res, "{sv}", "uri", g_variant_new_string(p->uri.c_str()));
  g_dbus_connection_emit_signal(conn, sender, path.c_str(), "org.freedesktop.portal.Request",
                                "Response", g_variant_new("(ua{sv})", p->response, &res), nullptr);
  g_variant_unref(opts);
}

class ScreenPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "dbus-daemon is not installed";
    FILE* f = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(f, nullptr);
    char line[512] = {0};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    address_ = line;
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    daemon_ = std::atoi(line);
    pclose(f);
    old_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);

    ctx_ = g_main_context_new();
    ready_ = false;
    server_ = std::thread([this] { serve(); });
    while (!ready_.load()) std::this_thread::yield();
  }
  void TearDown() override {
    if (server_.joinable()) {
      stop_ = true;
      g_main_context_wakeup(ctx_);
      server_.join();
    }
    if (ctx_) g_main_context_unref(ctx_);
    if (daemon_ > 0) kill(daemon_, SIGTERM);
    unsetenv("WAYLAND_DISPLAY");
    if (old_.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
  }

  void serve() {
    g_main_context_push_thread_default(ctx_);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vt = {onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                      &vt, &portal, nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    ready_ = true;
    while (!stop_.load()) g_main_context_iteration(ctx_, TRUE);
    g_dbus_node_info_unref(node);
    g_object_unref(conn);
    g_main_context_pop_thread_default(ctx_);
  }

  test::TempHome home;
  Portal portal;
  std::string address_, old_;
  pid_t daemon_ = -1;
  GMainContext* ctx_ = nullptr;
  std::thread server_;
  std::atomic<bool> ready_{false}, stop_{false};
};

TEST_F(ScreenPortal, TakesThePortalsPictureAndReportsItsRefusals) {
  auto file = home.home() / "Screenshot.png";
  std::ofstream(file, std::ios::binary) << tinyPng();
  portal.with([&](Portal& p) { p.uri = "file://" + file.string(); });
  auto cap = makeLinuxScreenCapture(makeLinuxSpawn());
  auto shot = cap->captureFull();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->width, 3);
  EXPECT_EQ(shot->height, 2);
  EXPECT_EQ(shot->png, tinyPng());
  EXPECT_TRUE(shot->rgba.empty());
  EXPECT_FALSE(portal.with([](Portal& p) { return p.sawInteractive; }));
  EXPECT_TRUE(portal.with([](Portal& p) { return p.lastToken.starts_with("tulvo"); }));

  portal.with([](Portal& p) { p.response = 1; });
  auto cancelled = cap->captureFull();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Screenshot cancelled");

  // A picture that is not a PNG file is no capture.
  portal.with([](Portal& p) { p.response = 0; });
  std::ofstream(file, std::ios::binary) << "not a picture";
  auto junk = cap->captureFull();
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error(), "Screenshot portal: the picture is not a PNG file");
}

// No portal on the bus: an error the page can show, never an empty success.
TEST(ScreenPortalAbsent, WithoutASessionBusTheCaptureFails) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string keep = old ? old : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  auto shot = makeLinuxScreenCapture(makeLinuxSpawn())->captureFull();
  unsetenv("WAYLAND_DISPLAY");
  if (old) setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(shot);
  EXPECT_TRUE(shot.error().starts_with("Screenshot portal: ")) << shot.error();
}

}  // namespace
}  // namespace tulvo::os
