// Top-level windows on Windows: EnumWindows, SetForegroundWindow, SetWindowPos, ShowWindow and
// the work area of the window's monitor (MonitorFromWindow, GetMonitorInfoW).
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

HWND hwndOf(int64_t handle) { return reinterpret_cast<HWND>(static_cast<intptr_t>(handle)); }

BOOL CALLBACK collect(HWND h, LPARAM param) {
  auto* out = reinterpret_cast<std::vector<WindowEntry>*>(param);
  WindowEntry e;
  e.handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
  e.visible = IsWindowVisible(h) != FALSE;
  wchar_t title[256];
  int n = GetWindowTextW(h, title, 256);
  e.title = n > 0 ? narrow(std::wstring_view(title, size_t(n))) : std::string();
  RECT r{};
  if (GetWindowRect(h, &r)) {
    e.x = r.left;
    e.y = r.top;
    e.width = r.right - r.left;
    e.height = r.bottom - r.top;
  }
  out->push_back(std::move(e));
  return TRUE;  // always to the end
}

class Win32Windows final : public Windows {
 public:
  Result<std::vector<WindowEntry>> list() override {
    std::vector<WindowEntry> out;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&out));
    return out;
  }

  Status focus(int64_t handle) override {
    ShowWindow(hwndOf(handle), SW_RESTORE);
    SetForegroundWindow(hwndOf(handle));
    return ok();
  }

  Status move(int64_t handle, int x, int y, int width, int height) override {
    if (!SetWindowPos(hwndOf(handle), nullptr, x, y, width, height, SWP_NOZORDER | SWP_SHOWWINDOW))
      return fail(win32Message(GetLastError()));
    return ok();
  }

  Status show(int64_t handle, WindowShow how) override {
    int cmd = how == WindowShow::kMaximize   ? SW_MAXIMIZE
              : how == WindowShow::kMinimize ? SW_MINIMIZE
                                             : SW_RESTORE;
    ShowWindow(hwndOf(handle), cmd);
    return ok();
  }

  Result<int64_t> foreground() override {
    HWND h = GetForegroundWindow();
    if (!h) return fail("no foreground window found");
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
  }

  Result<WorkArea> workArea(int64_t handle) override {
    HMONITOR m = MonitorFromWindow(hwndOf(handle), MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;  // 40
    if (m && GetMonitorInfoW(m, &mi))
      return WorkArea{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
    return WorkArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
};

}  // namespace

std::shared_ptr<Windows> makeWin32Windows() { return std::make_shared<Win32Windows>(); }

}  // namespace tulvo::os
