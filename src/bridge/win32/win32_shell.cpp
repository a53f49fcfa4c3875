// The host window: frameless (the client area covers the whole window; a band along its edges,
// left free by the web view, resizes it), topmost, 750 x 520 within 500 x 200 .. 1500 x 950, the
// system backdrop behind a transparent page. The close request only hides it. Work from other
// threads (page-call workers, the hot key, the tray) reaches the window's thread through one queue.
#include "bridge/win32/win32_shell.hpp"

// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <commdlg.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <windowsx.h>
// clang-format on

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "bridge/bridge_message.hpp"
#include "bridge/http/serve.hpp"
#include "bridge/win32/browser_fallback.hpp"
#include "bridge/win32/webview2_host.hpp"
#include "core/logger.hpp"
#include "core/task_pool.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo {

using os::narrow;
using os::widen;

namespace {

constexpr wchar_t kWindowClass[] = L"TulvoWindow";
constexpr UINT kRunQueued = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr UINT_PTR kPageWatch = 1;
// The band along the window's edges that resizes it; the web view leaves it free.
constexpr int kResizeBorder = 6;
constexpr UINT kPageWatchMs = 30000;

// The window's sizes are in 96-dpi units: the process is per-monitor aware, so they are scaled
// to the monitor the window is on (GetDpiForWindow is looked up: older systems lack it).
int scaled(HWND w, int v) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static auto getDpi = reinterpret_cast<GetDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = getDpi && w ? getDpi(w) : 96;
  return MulDiv(v, int(dpi ? dpi : 96), 96);
}

class Win32Shell final : public Shell {
 public:
  Win32Shell(App& app, Win32ShellOptions opts) : app_(app), opts_(std::move(opts)) {}

  Status create();
  void run();

  // Shell: any thread; the work happens on the window's thread.
  void showWindow() override {
    onUi([this] { present(); });
  }
  void hideWindow() override {
    onUi([this] {
      if (browser_) browser_->hide();
      else ShowWindow(hwnd_, SW_HIDE);
    });
  }
  void setAlwaysOnTop(bool on) override {
    onUi([this, on] {
      if (browser_) browser_->setTopmost(on);
      else
        SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });
  }
  // On the window's thread, where the fallback's browser window lives; another thread waits.
  std::optional<bool> windowShown() override {
    if (GetCurrentThreadId() == uiThread_) return shownNow();
    auto answer = std::make_shared<std::promise<bool>>();
    auto got = answer->get_future();
    onUi([this, answer] { answer->set_value(shownNow()); });
    if (got.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return std::nullopt;
    return got.get();
  }
  void emitEvent(const std::string& name) override {
    if (auto* h = serving_.load()) return h->emitEvent(name);
    std::string msg = hostEventMessage(name);
    onUi([this, msg] { webview_.post(msg); });
  }
  void quit() override {
    quitting_ = true;
    if (auto* h = serving_.load()) h->quit();
    PostMessageW(hwnd_, kQuit, 0, 0);
  }
  Result<std::string> saveFileDialog(const std::string& suggestedName,
                                     const std::string& filterName,
                                     const std::string& pattern) override;

 private:
  void onUi(std::function<void()> fn) {
    {
      std::lock_guard lk(queueMu_);
      queue_.push_back(std::move(fn));
    }
    PostMessageW(hwnd_, kRunQueued, 0, 0);
  }
  void runQueued() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lk(queueMu_);
      now.swap(queue_);
    }
    for (auto& fn : now) fn();
  }

  bool shownNow() const {
    if (browser_) return browser_->visible();
    return IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
  }
  void present();
  bool tryWebView();
  void startFallback(const std::string& why);
  void handleMessage(const std::string& json);
  void windowChrome();
  void paintNotice(HDC dc);
  void openInDefaultBrowser();
  LRESULT hitTest(LPARAM lp);
  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  App& app_;
  Win32ShellOptions opts_;
  HWND hwnd_ = nullptr;
  DWORD uiThread_ = GetCurrentThreadId();  // made and run on the window's thread
  win::WebViewHost webview_;
  bool webviewMode_ = false;
  std::unique_ptr<HttpShell> http_;
  std::atomic<HttpShell*> serving_{nullptr};  // http_ once it serves, for other threads
  std::thread httpThread_;
  std::string serveUrl_;
  std::unique_ptr<win::BrowserWindow> browser_;  // the app window of the fallback, if any
  std::atomic<bool> quitting_{false};
  std::mutex queueMu_;
  std::deque<std::function<void()>> queue_;
  TaskPool pool_{8, 512};
  std::atomic<uint64_t> pageLoad_{0};
  std::string pageName() const { return "webview2:" + std::to_string(pageLoad_.load()); }
};

Status Win32Shell::create() {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = wndProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail(os::win32Error("RegisterClassExW", GetLastError()));
  RECT work{0, 0, 1920, 1080};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int x = work.left + (work.right - work.left - 750) / 2,
      y = work.top + (work.bottom - work.top - 520) / 3;
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kWindowClass, L"Tulvo",
                          WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                          x, y, 750, 520, nullptr, nullptr, inst, this);
  if (!hwnd_) return fail(os::win32Error("CreateWindowExW", GetLastError()));
  if (int w = scaled(hwnd_, 750), h = scaled(hwnd_, 520); w != 750 || h != 520)
    SetWindowPos(hwnd_, nullptr, x - (w - 750) / 2, y - (h - 520) / 3, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The system backdrop (Mica) behind the transparent page; older systems ignore both calls.
  MARGINS all{-1, -1, -1, -1};
  DwmExtendFrameIntoClientArea(hwnd_, &all);
  DWORD backdrop = 2;  // DWMSBT_MAINWINDOW
  DwmSetWindowAttribute(hwnd_, 38, &backdrop, sizeof backdrop);
  return ok();
}

bool Win32Shell::tryWebView() {
  auto probe = win::systemRuntimeProbe();
  auto dll = win::findWebView2Client(probe);
  if (!dll) {
    startFallback(dll.error());
    return false;
  }
  win::WebViewHost::Callbacks cb;
  cb.onMessage = [this](const std::string& json) { handleMessage(json); };
  cb.onNewDocument = [this] {
    app_.pageGone(pageName());
    ++pageLoad_;
  };
  cb.onPageLoaded = [this] {
    KillTimer(hwnd_, kPageWatch);
    windowChrome();
    app_.domReady(this);
    if (IsWindowVisible(hwnd_)) webview_.focus();
  };
  cb.onFailed = [this](const std::string& why) {
    KillTimer(hwnd_, kPageWatch);
    startFallback(why);
  };
  webview_.resize(scaled(hwnd_, kResizeBorder));
  std::error_code ec;
  auto profile = opts_.dataDir / "webview2";
  std::filesystem::create_directories(profile, ec);
  if (auto st = webview_.start(hwnd_, *dll, profile.wstring(), std::move(cb),
                               probe.fixedFolder.has_value());
      !st) {
    startFallback(st.error());
    return false;
  }
  webviewMode_ = true;
  // A runtime that never answers must not leave an empty window behind either.
  SetTimer(hwnd_, kPageWatch, kPageWatchMs, nullptr);
  writeLog(kInfo, "shell: WebView2 from %s", narrow(*dll).c_str());
  return true;
}

// Serve mode on loopback and the page in a browser. Runs once, on the window's thread.
void Win32Shell::startFallback(const std::string& why) {
  if (http_) return;
  webviewMode_ = false;
  InvalidateRect(hwnd_, nullptr, TRUE);  // the notice replaces the web view's area
  http_ = std::make_unique<HttpShell>(app_, ServeOptions{opts_.port, opts_.token, this});
  auto url = http_->bind();
  if (!url) {
    writeLog(kError, "shell: no WebView2 (%s) and no serve mode: %s", why.c_str(),
             url.error().c_str());
    http_.reset();
    return;
  }
  serveUrl_ = *url;
  serving_ = http_.get();
  httpThread_ = std::thread([this] { http_->run(); });
  httpThread_.detach();  // ForceQuit ends the process while it serves
  auto lookup = win::systemBrowserLookup();
  std::string browser = win::findAppBrowser(lookup);
  const std::string& token = http_->token();
  if (!browser.empty()) {
    auto cmd = win::appBrowserCommand(browser, serveUrl_, opts_.dataDir / "browser");
    writeLog(kInfo, "shell: no WebView2 (%s); serve mode in an app window: %s", why.c_str(),
             win::redactToken(os::windowsCommandLine(cmd), token).c_str());
    browser_ = std::make_unique<win::BrowserWindow>(std::move(cmd));
    // The web view failed while the launcher was up: the browser's window takes its place.
    if (IsWindowVisible(hwnd_)) {
      ShowWindow(hwnd_, SW_HIDE);
      browser_->show();
    }
    return;
  }
  if (lookup.override == "none") {
    writeLog(kInfo, "shell: no WebView2 (%s); serve mode at %s, no browser started", why.c_str(),
             win::redactToken(serveUrl_, token).c_str());
    return;
  }
  writeLog(kInfo, "shell: no WebView2 (%s); serve mode in the default browser: %s", why.c_str(),
           win::redactToken(serveUrl_, token).c_str());
  openInDefaultBrowser();
}

void Win32Shell::openInDefaultBrowser() {
  if (serveUrl_.empty()) return;
  if (win::systemBrowserLookup().override == "none") return;
  ShellExecuteW(nullptr, L"open", widen(serveUrl_).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Shell::present() {
  if (browser_) {
    browser_->show();
    return;
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  win::bringToFront(hwnd_);
  if (webviewMode_) webview_.focus();
  else SetFocus(hwnd_);
}

// No system menu (Alt+Space in the launcher opens no window menu) and rounded corners. The
// window is ours by handle: another program's window may carry the same title.
void Win32Shell::windowChrome() {
  HWND w = hwnd_;
  LONG style = GetWindowLongW(w, GWL_STYLE);
  if (style == 0) return;
  SetWindowLongW(w, GWL_STYLE, style & ~LONG(WS_SYSMENU));
  DWORD round = 2;  // DWMWCP_ROUND
  DwmSetWindowAttribute(w, 33, &round, sizeof round);
}

void Win32Shell::handleMessage(const std::string& text) {
  auto parsed = parseJsonBounded(text);
  if (parsed && parsed->is_object() && parsed->contains("drag")) {
    // The search bar is the drag handle: a move as if the caption were pressed.
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return;
  }
  std::optional<json> id;
  auto call = parseBridgeMessage(text, &id);
  if (!call) {
    if (id) webview_.post(hostReplyMessage(*id, false, call.error()));
    else writeLog(kError, "shell: %s", call.error().c_str());
    return;
  }
  auto reply = [this](json id, bool ok, json payload) {
    std::string msg = hostReplyMessage(id, ok, payload);
    onUi([this, msg] { webview_.post(msg); });
  };
  bool queued = pool_.trySubmit([this, reply, page = pageName(), c = std::move(*call)] {
    auto r = app_.callFromPage(page, c.method, c.args);
    if (r) reply(c.id, true, *r);
    else reply(c.id, false, r.error());
  });
  if (!queued) webview_.post(hostReplyMessage(call->id, false, "busy: too many calls in flight"));
}

// Shown only when the page runs in the default browser: where it is, and a way back to it.
void Win32Shell::paintNotice(HDC dc) {
  RECT r;
  GetClientRect(hwnd_, &r);
  HBRUSH bg = CreateSolidBrush(RGB(30, 30, 32));
  FillRect(dc, &r, bg);
  DeleteObject(bg);
  SetBkMode(dc, TRANSPARENT);
  LOGFONTW lf{};
  lf.lfHeight = -22;
  lf.lfWeight = 600;
  wcscpy(lf.lfFaceName, L"Segoe UI");
  HFONT title = CreateFontIndirectW(&lf);
  lf.lfHeight = -15;
  lf.lfWeight = 400;
  HFONT body = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, title);
  SetTextColor(dc, RGB(235, 235, 239));
  RECT t{32, 40, r.right - 32, 80};
  DrawTextW(dc, L"Tulvo", -1, &t, DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, body);
  std::wstring text =
      serveUrl_.empty()
          ? L"The launcher page could not be served. See tulvo.log in the data folder."
          : L"No WebView2 runtime is installed, so the launcher runs in your browser.\n\n"
            L"Press Enter or click here to open it again. Escape hides this window.";
  RECT b{32, 96, r.right - 32, r.bottom - 32};
  SetTextColor(dc, RGB(170, 170, 176));
  DrawTextW(dc, text.c_str(), -1, &b, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(title);
  DeleteObject(body);
}

LRESULT Win32Shell::hitTest(LPARAM lp) {
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  RECT r;
  GetWindowRect(hwnd_, &r);
  const int band = scaled(hwnd_, kResizeBorder);
  bool left = p.x < r.left + band, right = p.x >= r.right - band;
  bool top = p.y < r.top + band, bottom = p.y >= r.bottom - band;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

LRESULT CALLBACK Win32Shell::wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<Win32Shell*>(cs->lpCreateParams)->hwnd_ = h;
  }
  auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  return self ? self->handle(msg, wp, lp) : DefWindowProcW(h, msg, wp, lp);
}

LRESULT Win32Shell::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kRunQueued: runQueued(); return 0;
    case kQuit: DestroyWindow(hwnd_); return 0;
    case WM_NCCALCSIZE:
      if (wp) return 0;  // frameless: the client area is the whole window
      break;
    case WM_NCHITTEST: return hitTest(lp);
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      mm->ptMinTrackSize = {scaled(hwnd_, 500), scaled(hwnd_, 200)};
      mm->ptMaxTrackSize = {scaled(hwnd_, 1500), scaled(hwnd_, 950)};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests keeps it the same.
      auto* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: webview_.resize(scaled(hwnd_, kResizeBorder)); return 0;
    case WM_TIMER:
      if (wp == kPageWatch) {
        KillTimer(hwnd_, kPageWatch);
        webview_.abandonUnlessShown("the page did not load within 30 seconds");
      }
      return 0;
    case WM_MOVE: webview_.moved(); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && webviewMode_) webview_.focus();
      return 0;
    case WM_CLOSE:
      if (quitting_) DestroyWindow(hwnd_);
      else app_.hideWindow();  // Alt+F4 and the like only hide the launcher
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (!webviewMode_) paintNotice(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) app_.hideWindow();
      if (wp == VK_RETURN) openInDefaultBrowser();
      return 0;
    case WM_LBUTTONUP:
      if (!webviewMode_) openInDefaultBrowser();
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32Shell::run() {
  // The log opens here, so it is open when the shell says which page host it runs; the other
  // start-up steps run beside the message loop, which answers the page meanwhile.
  app_.startupInBackground(this);
  tryWebView();
  if (!app_.settingsCopy().startOnLogin) present();
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  pool_.drain();
}

Result<std::string> Win32Shell::saveFileDialog(const std::string& suggestedName,
                                               const std::string& filterName,
                                               const std::string& pattern) {
  wchar_t file[MAX_PATH * 2] = {};
  std::wstring name = widen(suggestedName).substr(0, MAX_PATH);
  std::copy(name.begin(), name.end(), file);
  // "PNG Image\0*.png\0\0"
  std::wstring filter = widen(filterName) + L'\0' + widen(pattern) + L'\0' + L'\0';
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = webviewMode_ ? hwnd_ : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = DWORD(std::size(file));
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return fail("cancelled");
  return narrow(file);
}

}  // namespace

Status runWin32Shell(App& app, const Win32ShellOptions& opts) {
  // WebView2 needs a single-threaded apartment on the window's thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Never destroyed: ForceQuit ends the process from a worker or the tray thread while the
  // message loop and the workers may still run.
  auto* shell = new Win32Shell(app, opts);
  if (auto r = shell->create(); !r) return r;
  shell->run();
  return ok();
}

}  // namespace tulvo
