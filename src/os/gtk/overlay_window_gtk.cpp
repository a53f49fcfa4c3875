// The countdown strip as an undecorated, keep-above, never-focused GTK window in the top right
// corner of the pointer's monitor, repainted every 50 ms with cairo. The window lives on the
// window shell's main loop; callers only set fields under the lock and hand work over, so no
// caller ever waits on the window. Without the window shell (serve mode) show answers an error.
#include <gtk/gtk.h>

#include <chrono>
#include <mutex>

#include "os/gtk/gtk_main.hpp"
#include "os/gtk/gtk_os.hpp"
#include "os/gtk/overlay_draw.hpp"

namespace tulvo::os {

namespace {

class GtkOverlay final : public CountdownOverlay, public std::enable_shared_from_this<GtkOverlay> {
 public:
  Status show(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    if (!gtkAvailable()) return fail("overlay unavailable: no desktop session");
    bool open;
    {
      std::lock_guard lk(mu_);
      startCountdown(label, totalSec, remainingSec);
      open = !running_;
      running_ = true;
    }
    auto self = shared_from_this();
    if (open) runOnGtkMain([self] { self->openWindow(); });
    else runOnGtkMain([self] { self->redraw(); });
    return ok();
  }

  void update(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    {
      std::lock_guard lk(mu_);
      if (!running_) return;
      continueCountdown(label, totalSec, remainingSec);
    }
    auto self = shared_from_this();
    runOnGtkMain([self] { self->redraw(); });
  }

  void hide() override {
    {
      std::lock_guard lk(mu_);
      if (!running_) return;
      running_ = false;
    }
    auto self = shared_from_this();
    runOnGtkMain([self] { self->closeWindow(); });
  }

 private:
  // Main loop only from here on.
  void openWindow() {
    {
      std::lock_guard lk(mu_);
      if (!running_) return;  // hidden again before the window came up
    }
    if (window_) {
      redraw();
      return;
    }
    if (family_.empty()) family_ = overlayFontFamily();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_stick(w);
    gtk_widget_set_size_request(window_, kOverlayWidth, kOverlayHeight);
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK);

    // On the monitor with the pointer (the one in use), else the primary one.
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* mon = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
        int px = 0, py = 0;
        gdk_device_get_position(pointer, nullptr, &px, &py);
        mon = gdk_display_get_monitor_at_point(display, px, py);
      }
    if (!mon) mon = gdk_display_get_primary_monitor(display);
    if (!mon) mon = gdk_display_get_monitor(display, 0);
    GdkRectangle geo{0, 0, 1920, 1080};
    if (mon) gdk_monitor_get_workarea(mon, &geo);
    gtk_window_move(w, geo.x + geo.width - kOverlayRightMargin, geo.y + kOverlayTop);

    g_signal_connect(window_, "draw", G_CALLBACK(&GtkOverlay::onDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(&GtkOverlay::onClick), this);
    gtk_widget_realize(window_);
    applyRoundedShape();
    gtk_widget_show(window_);
    timer_ = g_timeout_add(50, &GtkOverlay::onTick, this);
  }

  void closeWindow() {
    {
      std::lock_guard lk(mu_);
      if (running_) return;  // shown again meanwhile: keep the window
    }
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
  }

  void redraw() {
    if (window_) gtk_widget_queue_draw(window_);
  }

  // Rounded corners of radius 7 as the window's shape, which needs no compositor.
  void applyRoundedShape() {
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A1, kOverlayWidth, kOverlayHeight);
    cairo_t* cr = cairo_create(mask);
    const double r = 7, W = kOverlayWidth, H = kOverlayHeight;
    cairo_new_sub_path(cr);
    cairo_arc(cr, W - r, r, r, -G_PI / 2, 0);
    cairo_arc(cr, W - r, H - r, r, 0, G_PI / 2);
    cairo_arc(cr, r, H - r, r, G_PI / 2, G_PI);
    cairo_arc(cr, r, r, r, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    gtk_widget_shape_combine_region(window_, region);
    cairo_region_destroy(region);
    cairo_surface_destroy(mask);
  }

  static gboolean onTick(gpointer self) {
    static_cast<GtkOverlay*>(self)->redraw();
    return G_SOURCE_CONTINUE;
  }

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkOverlay*>(data);
    paintOverlay(cr, self->frame(), self->family_);
    return TRUE;
  }

  static gboolean onClick(GtkWidget*, GdkEventButton* ev, gpointer data) {
    auto* self = static_cast<GtkOverlay*>(data);
    if (ev->button != 1) return FALSE;
    {
      std::lock_guard lk(self->mu_);
      self->running_ = false;
    }
    self->closeWindow();  // nothing else is told: the next show opens it again
    return TRUE;
  }

  // Main loop only.
  GtkWidget* window_ = nullptr;
  guint timer_ = 0;
  std::string family_;
};

}  // namespace

std::shared_ptr<OverlayWindow> makeGtkOverlayWindow() { return std::make_shared<GtkOverlay>(); }

}  // namespace tulvo::os
