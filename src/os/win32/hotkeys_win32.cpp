// The global hot key: RegisterHotKey with no window, so WM_HOTKEY lands in the queue of the
// registering thread, which is the hot-key loop's own (it polls that queue every 10 ms).
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr int kHotkeyId = 1;

class Win32Hotkeys final : public Hotkeys {
 public:
  Status registerKey(uint32_t modifiers, uint32_t virtualKey) override {
    if (RegisterHotKey(nullptr, kHotkeyId, modifiers, virtualKey)) return ok();
    return fail(win32Error("RegisterHotKey", GetLastError()));
  }
  void unregisterKey() override { UnregisterHotKey(nullptr, kHotkeyId); }
  // One message per pass; anything but our hot key is dropped, not dispatched.
  bool poll() override {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    return msg.message == WM_HOTKEY && msg.wParam == WPARAM(kHotkeyId);
  }
};

}  // namespace

std::shared_ptr<Hotkeys> makeWin32Hotkeys() { return std::make_shared<Win32Hotkeys>(); }

}  // namespace tulvo::os
