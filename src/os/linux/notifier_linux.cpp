// Notifications through libnotify (the desktop's org.freedesktop.Notifications service).
// The summary is plain text by protocol; the body may be read as markup by servers that
// announce "body-markup", so it is escaped for those and reaches the user unchanged.
#include <libnotify/notify.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/logger.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"

namespace tulvo::os {

namespace {

bool ringDisplayBell();  // below Xlib's include, whose macros clash with ours

class LinuxNotifier final : public Notifier {
 public:
  ~LinuxNotifier() override {
    std::lock_guard lk(mu_);
    if (inited_) notify_uninit();
  }

  Status notify(const std::string& title, const std::string& body) override {
    auto r = show(title, body);
    // A desktop without a notification service is a condition of the session, told once.
    if (!r && !reported_.exchange(true))
      writeLog(kInfo, "notify: %s; notifications are not shown", r.error().c_str());
    return r;
  }

 private:
  Status show(const std::string& title, const std::string& body) {
    std::lock_guard lk(mu_);
    if (auto st = init(); !st) return st;
    std::string shownBody = body;
    if (bodyMarkup_) {
      gchar* esc = g_markup_escape_text(body.c_str(), gssize(body.size()));
      shownBody = esc;
      g_free(esc);
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), shownBody.c_str(), nullptr);
    GError* err = nullptr;
    gboolean shown = notify_notification_show(n, &err);
    g_object_unref(n);
    if (!shown) {
      std::string msg = err ? err->message : "unknown error";
      if (err) g_error_free(err);
      return fail("notification: " + msg);
    }
    return ok();
  }

 public:
  Status beep() override {
    if (!ringDisplayBell()) return fail("beep unavailable: no display");
    return ok();
  }

 private:
  Status init() {
    if (inited_) return ok();
    // Without a session bus GDBus would try to autolaunch one; answer at once instead.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      return fail("notifications unavailable: no session bus");
    if (!notify_init("Tulvo")) return fail("notifications unavailable");
    inited_ = true;
    GList* caps = notify_get_server_caps();
    for (GList* c = caps; c; c = c->next) {
      if (std::string(static_cast<const char*>(c->data)) == "body-markup") bodyMarkup_ = true;
    }
    g_list_free_full(caps, g_free);
    return ok();
  }

  std::mutex mu_;
  std::atomic<bool> reported_{false};
  bool inited_ = false;
  bool bodyMarkup_ = false;
};

}  // namespace

std::shared_ptr<Notifier> makeLinuxNotifier() { return std::make_shared<LinuxNotifier>(); }

}  // namespace tulvo::os

// Xlib defines Status (and more) as macros: keep it after everything else.
#include <X11/Xlib.h>

namespace tulvo::os {
namespace {
bool ringDisplayBell() {
  Display* d = openX11Display(nullptr);
  if (!d) return false;
  XBell(d, 0);
  XFlush(d);
  XCloseDisplay(d);
  return true;
}
}  // namespace
}  // namespace tulvo::os
