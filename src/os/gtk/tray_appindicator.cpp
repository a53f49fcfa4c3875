// The tray icon as a StatusNotifier item (AppIndicator) on the session bus. Without a tray host
// the icon waits unseen and the launcher works on; that condition is logged once.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/gtk/gtk_main.hpp"
#include "os/gtk/gtk_os.hpp"

namespace tulvo::os {

namespace {

bool sessionBusReachable() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (addr && *addr) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return run && *run && std::filesystem::exists(std::filesystem::path(run) / "bus", ec);
}

class AppIndicatorTray final : public Tray {
 public:
  Status show(TraySpec spec) override {
    if (!gtkAvailable()) return fail("no desktop session for a tray icon");
    if (!sessionBusReachable()) {
      writeLog(kInfo, "tray: no session bus; running without a tray icon");
      return ok();
    }
    // The icon goes to a private folder the tray host can read; hosts take file names only.
    std::error_code ec;
    const char* cache = g_get_user_cache_dir();
    std::filesystem::path dir = std::filesystem::path(cache ? cache : "/tmp") / "tulvo" / "icons";
    std::filesystem::create_directories(dir, ec);
    if (auto w = atomicWriteFile(dir / "tulvo.png", spec.iconPng, 0644); !w)
      writeLog(kError, "tray: cannot write the icon: %s", w.error().c_str());
    auto shared = std::make_shared<TraySpec>(std::move(spec));
    runOnGtkMain([this, shared, dir] { create(*shared, dir.string()); });
    return ok();
  }

  void remove() override {
    if (!gtkAvailable()) return;
    runOnGtkMainAndWait(
        [this] {
          if (!indicator_) return;
          app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
          g_object_unref(indicator_);
          indicator_ = nullptr;
        },
        std::chrono::milliseconds(500));
  }

 private:
  struct Item {
    std::function<void()> onClick;
  };

  static void onActivate(GtkMenuItem*, gpointer data) {
    auto* it = static_cast<Item*>(data);
    if (it->onClick) it->onClick();
  }

  static void onHostReply(GObject* bus, GAsyncResult* res, gpointer) {
    GError* err = nullptr;
    GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, &err);
    gboolean has = FALSE;
    if (v) {
      g_variant_get(v, "(b)", &has);
      g_variant_unref(v);
    }
    if (err) g_error_free(err);
    if (!has)
      writeLog(kInfo,
               "tray: no tray host (StatusNotifierWatcher) on the session bus; the icon stays "
               "hidden until one appears");
  }

  void create(const TraySpec& spec, const std::string& dir) {
    if (indicator_) return;
    indicator_ = app_indicator_new_with_path(
        "tulvo", "tulvo", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
    // StatusNotifier hosts show the title as the icon's tooltip.
    app_indicator_set_title(indicator_, spec.tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const auto& it : spec.items) {
      GtkWidget* mi;
      if (it.title.empty()) {
        mi = gtk_separator_menu_item_new();
      } else {
        mi = gtk_menu_item_new_with_label(it.title.c_str());
        gtk_widget_set_tooltip_text(mi, it.hoverText.c_str());
        items_.push_back(std::make_unique<Item>(Item{it.onClick}));
        g_signal_connect(mi, "activate", G_CALLBACK(&AppIndicatorTray::onActivate),
                         items_.back().get());
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);

    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner",
                             g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                             G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                             &AppIndicatorTray::onHostReply, nullptr);
      g_object_unref(bus);
    }
  }

  AppIndicator* indicator_ = nullptr;  // main loop only
  std::vector<std::unique_ptr<Item>> items_;
};

}  // namespace

std::shared_ptr<Tray> makeAppIndicatorTray() { return std::make_shared<AppIndicatorTray>(); }

}  // namespace tulvo::os
