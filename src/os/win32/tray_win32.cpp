// The notification-area icon: Shell_NotifyIconW owned by a hidden window on a thread of its
// own, the menu through TrackPopupMenu, the icon added again when Explorer restarts (the
// "TaskbarCreated" broadcast, which reaches top-level windows only, so the window is not a
// message-only one).
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "core/logger.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr wchar_t kTrayClass[] = L"TulvoTrayWindow";
constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr UINT kFirstItemId = 100;

// The exe's own icon (resource 1) at the small-icon size; test programs, which carry none,
// make it from the PNG bytes.
HICON loadTrayIcon(const std::string& png) {
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  if (auto* h = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                              IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)))
    return h;
  if (!png.empty()) {
    auto* bytes = reinterpret_cast<BYTE*>(const_cast<char*>(png.data()));
    if (HICON h = CreateIconFromResourceEx(bytes, DWORD(png.size()), TRUE, 0x00030000, cx, cy,
                                           LR_DEFAULTCOLOR))
      return h;
  }
  return LoadIconW(nullptr, IDI_APPLICATION);
}

class Win32Tray final : public Tray {
 public:
  ~Win32Tray() override { remove(); }

  Status show(TraySpec spec) override {
    std::lock_guard lk(mu_);
    if (thread_.joinable()) return ok();
    spec_ = std::move(spec);
    std::promise<Status> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, &made] { loop(made); });
    Status st = ready.get();
    if (!st) thread_.join();
    return st;
  }

  void remove() override {
    std::lock_guard lk(mu_);
    if (!thread_.joinable()) return;
    if (HWND w = hwnd_.load()) PostMessageW(w, WM_CLOSE, 0, 0);
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }

 private:
  NOTIFYICONDATAW iconData() const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd_.load();
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
    nid.uCallbackMessage = kTrayCallback;
    nid.hIcon = icon_;
    std::wstring tip = widen(spec_.tooltip).substr(0, std::size(nid.szTip) - 1);
    std::copy(tip.begin(), tip.end(), nid.szTip);
    return nid;
  }

  void addIcon() {
    NOTIFYICONDATAW nid = iconData();
    if (!Shell_NotifyIconW(NIM_ADD, &nid)) {
      writeLog(kInfo, "tray: no notification area yet; the icon comes when Explorer starts");
      return;
    }
    nid.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &nid);
  }

  void showMenu() {
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < spec_.items.size(); ++i) {
      const auto& item = spec_.items[i];
      if (item.title.empty()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      else AppendMenuW(menu, MF_STRING, kFirstItemId + i, widen(item.title).c_str());
    }
    POINT p{};
    GetCursorPos(&p);
    HWND w = hwnd_.load();
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(w);
    UINT cmd = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y,
                                   0, w, nullptr));
    PostMessageW(w, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (cmd) runItem(cmd);
  }

  void runItem(UINT id) {
    if (id < kFirstItemId || id - kFirstItemId >= spec_.items.size()) return;
    const auto& item = spec_.items[id - kFirstItemId];
    if (item.onClick) item.onClick();
  }

  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, msg, wp, lp);
    if (msg == self->taskbarCreated_) {
      self->addIcon();
      return 0;
    }
    switch (msg) {
      case kTrayCallback:
        // Version 4 puts the event in the low word of lParam.
        switch (LOWORD(lp)) {
          case WM_LBUTTONUP:
          case WM_RBUTTONUP:
          case WM_CONTEXTMENU:
          case NIN_SELECT:
          case NIN_KEYSELECT: self->showMenu();
        }
        return 0;
      case WM_COMMAND: self->runItem(LOWORD(wp)); return 0;
      case WM_CLOSE: {
        NOTIFYICONDATAW nid = self->iconData();
        Shell_NotifyIconW(NIM_DELETE, &nid);
        DestroyWindow(h);
        return 0;
      }
      case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  void loop(std::promise<Status>& made) {
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayClass;
    RegisterClassExW(&wc);  // already registered by an earlier tray: fine
    HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"Tulvo tray", WS_POPUP, 0, 0, 0, 0,
                             nullptr, nullptr, wc.hInstance, nullptr);
    if (!h) {
      made.set_value(fail(win32Error("tray window", GetLastError())));
      return;
    }
    icon_ = loadTrayIcon(spec_.iconPng);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    hwnd_ = h;
    // Start-up goes on meanwhile: a busy Explorer may take its time to take the icon.
    made.set_value(ok());
    addIcon();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    hwnd_ = nullptr;
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
  }

  std::mutex mu_;
  TraySpec spec_;
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  HICON icon_ = nullptr;
  UINT taskbarCreated_ = 0;
};

}  // namespace

std::shared_ptr<Tray> makeWin32Tray() { return std::make_shared<Win32Tray>(); }

}  // namespace tulvo::os
