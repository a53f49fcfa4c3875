// The launcher window: a frameless, keep-above GTK window holding one WebKit view that shows
// the embedded page from the "tulvo" URI scheme. Page calls arrive through a script message
// handler and run on a worker pool; replies and events go back on the GTK main loop.
#include "bridge/gtk/gtk_shell.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro
#endif
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "bridge/bridge_message.hpp"
#include "bridge/page_assets.hpp"
#include "bridge/shell_script.hpp"
#include "core/crypto.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/task_pool.hpp"
#include "os/gtk/gtk_main.hpp"

namespace tulvo {

namespace {

constexpr const char* kScheme = "tulvo";
constexpr const char* kStartUri = "tulvo://app/index.html";

// How the page asks this shell to start a window move.
constexpr const char* kStartDrag = "window.webkit.messageHandlers.tulvoDrag.postMessage('move');";

class GtkShell;

class GtkShell final : public Shell {
 public:
  explicit GtkShell(App& app) : app_(app) {}

  Status create();
  void run();

  // Shell: safe from any thread; the work happens on the main loop.
  void showWindow() override {
    requestedAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
    onMain([this] { present(); });
  }
  void hideWindow() override {
    onMain([this] {
      if (window_) gtk_widget_hide(window_);
    });
  }
  void setAlwaysOnTop(bool on) override {
    onMain([this, on] {
      if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    });
  }
  void emitEvent(const std::string& name) override {
    std::string script = eventScript(name);
    onMain([this, script] { evaluate(script); });
  }
  void quit() override {
    quitting_ = true;
    onMain([] { gtk_main_quit(); });
  }
  // Called from a page-call worker: the dialog runs on the main loop while this thread waits.
  Result<std::string> saveFileDialog(const std::string& suggestedName,
                                     const std::string& filterName,
                                     const std::string& pattern) override {
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = done->get_future();
    onMain([this, done, suggestedName, filterName, pattern] {
      GtkWidget* dlg = gtk_file_chooser_dialog_new(
          "Save Image", window_ ? GTK_WINDOW(window_) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
          "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dlg), suggestedName.c_str());
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filterName.c_str());
      gtk_file_filter_add_pattern(f, pattern.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), f);
      std::string chosen;
      if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
          chosen = name;
          g_free(name);
        }
      }
      gtk_widget_destroy(dlg);
      done->set_value(chosen);
    });
    std::string chosen = answer.get();
    if (chosen.empty()) return fail("cancelled");
    return chosen;
  }

 private:
  static void onMain(std::function<void()> fn) { os::runOnGtkMain(std::move(fn)); }

  void present();
  void evaluate(const std::string& script) {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  void handleCall(const std::string& text);
  void reply(const json& id, bool ok, const json& payload) {
    std::string script = replyScript(id, ok, payload);
    onMain([this, script] { evaluate(script); });
  }
  bool fromOurPage() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && startsWith(uri, std::string(kScheme) + "://app/");
  }

  static void serveAsset(WebKitURISchemeRequest* req, gpointer);
  static void addTestDriver(WebKitUserContentManager* ucm);
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer self);
  static void onDragMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent ev, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  // The hang watch. WebKitGTK runs a page plugin's sandboxed frame in the page's own web process,
  // so a view whose script loops holds the page and nothing inside it can step in: every 2 s the
  // main loop asks the page for a trivial value, and one question unanswered for kHangLimitMs
  // ends that web process; the page is loaded again and told why ("#recovered").
  static gboolean onHangCheck(gpointer self);
  static void onProbeDone(GObject* view, GAsyncResult* res, gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason why,
                                     gpointer self);
  static constexpr int64_t kHangLimitMs = 10'000;
  int64_t probeSentMs_ = 0;  // main loop only; 0: no question out
  bool loaded_ = false;  // main loop only

  App& app_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Page calls: several at a time, never on the main loop.
  TaskPool pool_{8, 512};
  std::atomic<bool> quitting_{false};
  // Counts the documents the view has shown; each is a page of its own to App.
  std::atomic<uint64_t> pageLoad_{0};
  // Added to its messages by the page's top frame only (see pageKeyScript); fixed per process.
  std::string pageKey_;
  std::atomic<bool> refusalLogged_{false};  // a refused sender is logged once, not per message
  std::string pageName() const { return "gtk:" + std::to_string(pageLoad_.load()); }
  std::atomic<int64_t> requestedAt_{0};  // steady-clock ticks of the last show request
  // The last primary-button press on the view, for starting a window move.
  double pressX_ = 0, pressY_ = 0;
  guint32 pressTime_ = 0;
  bool pressed_ = false;
};

void GtkShell::serveAsset(WebKitURISchemeRequest* req, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(req);
  const PageAsset* a = findPageAsset(path ? path : "/");
  if (!a) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    return;
  }
  // The bytes live in the binary for the life of the process: no copy, no free.
  GInputStream* in =
      g_memory_input_stream_new_from_data(a->data.data(), gssize(a->data.size()), nullptr);
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, gint64(a->data.size()));
  std::string mime(a->mime);
  webkit_uri_scheme_response_set_content_type(res, mime.c_str());
  webkit_uri_scheme_response_set_status(res, 200, "OK");
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", mime.c_str());
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(res, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, res);
  g_object_unref(res);
  g_object_unref(in);
}

void GtkShell::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  JSCValue* v = webkit_javascript_result_get_js_value(res);
  char* text = jsc_value_to_json(v, 0);
  std::string body = text ? text : "";
  g_free(text);
  if (!s->fromOurPage()) {
    writeLog(kError, "shell: call from a foreign page refused");
    return;
  }
  s->handleCall(body);
}

void GtkShell::handleCall(const std::string& text) {
  std::optional<json> id;
  auto call = parseBridgeMessage(text, &id, pageKey_);
  if (!call) {
    if (id) reply(*id, false, call.error());
    else if (!refusalLogged_.exchange(true)) writeLog(kError, "shell: %s", call.error().c_str());
    return;
  }
  bool queued = pool_.trySubmit([this, page = pageName(), c = std::move(*call)] {
    auto r = app_.callFromPage(page, c.method, c.args);
    if (r) reply(c.id, true, *r);
    else reply(c.id, false, r.error());
  });
  if (!queued) reply(call->id, false, "busy: too many calls in flight");
}

void GtkShell::onDragMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (!s->pressed_ || !s->fromOurPage()) return;
  s->pressed_ = false;
  gtk_window_begin_move_drag(GTK_WINDOW(s->window_), 1, int(s->pressX_), int(s->pressY_),
                             s->pressTime_);
}

gboolean GtkShell::onButtonPress(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (ev->type == GDK_BUTTON_PRESS && ev->button == 1) {
    s->pressX_ = ev->x_root;
    s->pressY_ = ev->y_root;
    s->pressTime_ = ev->time;
    s->pressed_ = true;
  }
  return FALSE;  // the page still sees the press
}

gboolean GtkShell::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (s->quitting_) return FALSE;
  s->app_.hideWindow();
  return TRUE;  // the close is refused: the window only hides
}

gboolean GtkShell::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  int64_t at = s->requestedAt_.exchange(0);
  if (at != 0) {
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    logPerf("show-to-focus", std::chrono::steady_clock::duration(now - at));
  }
  return FALSE;
}

void GtkShell::onLoadChanged(WebKitWebView*, WebKitLoadEvent ev, gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (ev == WEBKIT_LOAD_COMMITTED) {
    // A new document replaced the page: what the old one unlocked is not the new one's.
    s->app_.pageGone(s->pageName());
    ++s->pageLoad_;
  }
  if (ev != WEBKIT_LOAD_FINISHED) return;
  s->loaded_ = true;
  s->probeSentMs_ = 0;
  s->app_.domReady(s);
  if (gtk_widget_get_visible(s->window_))
    s->evaluate("window.__tulvoFocusSearch&&window.__tulvoFocusSearch();");
}

namespace {
int64_t monotonicMs() { return g_get_monotonic_time() / 1000; }
}  // namespace

gboolean GtkShell::onHangCheck(gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (s->quitting_) return G_SOURCE_REMOVE;
  if (!s->loaded_ || !s->view_) return G_SOURCE_CONTINUE;
  int64_t now = monotonicMs();
  if (s->probeSentMs_ == 0) {
    s->probeSentMs_ = now;
    webkit_web_view_evaluate_javascript(s->view_, "0", -1, nullptr, nullptr, nullptr,
                                        &GtkShell::onProbeDone, s);
  } else if (now - s->probeSentMs_ >= kHangLimitMs) {
    writeLog(kError, "shell: the page has not answered for %lld s; its web process is ended",
             static_cast<long long>((now - s->probeSentMs_) / 1000));
    s->loaded_ = false;
    s->probeSentMs_ = 0;
    webkit_web_view_terminate_web_process(s->view_);
  }
  return G_SOURCE_CONTINUE;
}

void GtkShell::onProbeDone(GObject* view, GAsyncResult* res, gpointer self) {
  GError* err = nullptr;
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err))
    g_object_unref(v);
  if (err) g_error_free(err);
  static_cast<GtkShell*>(self)->probeSentMs_ = 0;
}

void GtkShell::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason why,
                                      gpointer self) {
  auto* s = static_cast<GtkShell*>(self);
  if (s->quitting_) return;
  s->loaded_ = false;
  s->probeSentMs_ = 0;
  // A page that is gone would leave an empty window: it comes back, and says what happened.
  if (why != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    writeLog(kError, "shell: the page's web process ended (%s); the page is loaded again",
             why == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  webkit_web_view_load_uri(s->view_, (std::string(kStartUri) + "#recovered").c_str());
}

gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d,
                                  WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  std::string u = uri ? uri : "";
  // The message handlers are reachable from whatever the view shows, so it shows our page only.
  // Links meant for the browser open there instead.
  // about:srcdoc is a frame made from the page's own text (the page plugins' sandboxed frames).
  if (startsWith(u, std::string(kScheme) + "://app/") || u == "about:blank" ||
      u == "about:srcdoc") {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    webkit_policy_decision_use(d);
    return TRUE;
  }
  webkit_policy_decision_ignore(d);
  if (istartsWith(u, "http://") || istartsWith(u, "https://")) {
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &err)) {
      writeLog(kError, "shell: cannot open %s: %s", u.c_str(), err ? err->message : "?");
      if (err) g_error_free(err);
    }
  }
  return TRUE;
}

gboolean GtkShell::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                 WebKitHitTestResult*, gpointer) {
  return TRUE;  // no browser menu in the launcher
}

// The monitor under the pointer: where the user is looking when the hot key is pressed.
static GdkMonitor* pointerMonitor(GtkWidget* w) {
  GdkDisplay* d = gtk_widget_get_display(w);
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return d ? gdk_display_get_primary_monitor(d) : nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return gdk_display_get_monitor_at_point(d, x, y);
}

void GtkShell::present() {
  if (!window_) return;
  if (!gtk_widget_get_visible(window_)) {
    // Opened again on the monitor in use, centred in what its panels leave free.
    if (GdkMonitor* mon = pointerMonitor(window_)) {
      GdkRectangle wa{};
      gdk_monitor_get_workarea(mon, &wa);
      int w = 0, h = 0;
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
      gtk_window_move(GTK_WINDOW(window_), wa.x + std::max(0, (wa.width - w) / 2),
                      wa.y + std::max(0, (wa.height - h) / 2));
    }
  }
  gtk_widget_show(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  guint32 ts = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // A real server time stamp makes window managers honour the focus request.
  if (gw && GDK_IS_X11_WINDOW(gw)) ts = gdk_x11_get_server_time(gw);
#endif
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  gtk_window_present_with_time(GTK_WINDOW(window_), ts);
  if (gw) gdk_window_focus(gw, ts);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // Sent before any key the user types next, so the first keystroke lands in the search box.
  evaluate("window.__tulvoFocusSearch&&window.__tulvoFocusSearch();");
}

// Automation for the desktop tests: TULVO_TEST_SCRIPT names a script run in the page after it
// loads, and what it posts to the "tulvoTrace" handler lands in the log. Nothing of this exists
// unless the variable is set by whoever starts the process.
void GtkShell::addTestDriver(WebKitUserContentManager* ucm) {
  const char* path = g_getenv("TULVO_TEST_SCRIPT");
  if (!path || !*path) return;
  gchar* code = nullptr;
  if (!g_file_get_contents(path, &code, nullptr, nullptr)) {
    writeLog(kError, "shell: cannot read the test script %s", path);
    return;
  }
  g_signal_connect(
      ucm, "script-message-received::tulvoTrace",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer) {
        JSCValue* v = webkit_javascript_result_get_js_value(res);
        char* text = jsc_value_to_string(v);
        writeLog(kInfo, "page: %s", text ? text : "");
        g_free(text);
      }),
      nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "tulvoTrace");
  WebKitUserScript* s =
      webkit_user_script_new(code, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  webkit_user_script_unref(s);
  g_free(code);
  writeLog(kInfo, "shell: test script %s loaded", path);
}

Status GtkShell::create() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, "Tulvo");
  gtk_window_set_default_size(w, 750, 520);
  GdkGeometry geo{};
  geo.min_width = 500;
  geo.min_height = 200;
  geo.max_width = 1500;
  geo.max_height = 950;
  gtk_window_set_geometry_hints(w, nullptr, &geo,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_skip_taskbar_hint(w, FALSE);
  // Fully transparent background: the page draws its own rounded, translucent frame.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
  else writeLog(kInfo, "shell: the screen has no RGBA visual; the window background is opaque");
  gtk_widget_set_app_paintable(window_, TRUE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: transparent; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, kScheme, &GtkShell::serveAsset, this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::tulvo", G_CALLBACK(&GtkShell::onMessage), this);
  g_signal_connect(ucm, "script-message-received::tulvoDrag", G_CALLBACK(&GtkShell::onDragMessage),
                   this);
  if (!webkit_user_content_manager_register_script_message_handler(ucm, "tulvo") ||
      !webkit_user_content_manager_register_script_message_handler(ucm, "tulvoDrag"))
    return fail("cannot register the page's message handler");
  unsigned char raw[16];
  if (!crypto::randomBytes(raw, sizeof raw))
    return fail("no secure random source for the page key");
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : raw) pageKey_ += {hex[c >> 4], hex[c & 15]};
  std::string startScript = shellScript(kStartDrag) + pageKeyScript(pageKey_);
  WebKitUserScript* script =
      webkit_user_script_new(startScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  if (!gdk_screen_is_composited(screen)) {
    // Nothing blends the translucent frame with the desktop: the page paints an opaque one.
    WebKitUserScript* opaque = webkit_user_script_new(
        "document.documentElement.classList.add('opaque');", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, opaque);
    webkit_user_script_unref(opaque);
  }
  addTestDriver(ucm);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "web-context", ctx, nullptr));
  g_object_unref(ucm);
  WebKitSettings* ws = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(ws, g_getenv("TULVO_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(ws, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(ws, FALSE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::onLoadChanged), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkShell::onContextMenu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::onWebProcessTerminated),
                   this);
  g_timeout_add(2000, &GtkShell::onHangCheck, this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkShell::onButtonPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShell::onDelete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&GtkShell::onFocusIn), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_realize(window_);
  return ok();
}

void GtkShell::run() {
  // The page starts loading and the window maps at once; the start-up steps run beside the main
  // loop, which answers the page's calls meanwhile (the page hears "results-changed").
  bool hidden = app_.settingsCopy().startOnLogin;
  webkit_web_view_load_uri(view_, kStartUri);
  if (!hidden) {
    present();
    gdk_display_flush(gtk_widget_get_display(window_));
  }
  app_.startupInBackground(this);
  gtk_main();
  pool_.drain();
}

}  // namespace

Status runGtkShell(App& app, int argc, char** argv) {
  if (!os::claimGtkForShell()) return fail("GTK already runs without the window");
  if (!gtk_init_check(&argc, &argv)) return fail("cannot open the display");
  os::markGtkMainThread();
  // Never destroyed: ForceQuit ends the process from a worker or the tray thread while the
  // main loop and the worker pool may still be running.
  auto* shell = new GtkShell(app);
  if (auto r = shell->create(); !r) return r;
  shell->run();
  return ok();
}

}  // namespace tulvo

extern "C" {
extern const tulvo::RunGtkShellFn tulvo_run_gtk_shell;
const tulvo::RunGtkShellFn tulvo_run_gtk_shell = &tulvo::runGtkShell;
}
