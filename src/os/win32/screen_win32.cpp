// Picking a screen colour: the mouse and keyboard state polled with GetAsyncKeyState, the
// pixel read from the screen's device context. Nothing is captured or drawn, so the picking
// click also reaches the window under the cursor.
#include <windows.h>

#include <thread>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

bool down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

class Win32PickSession final : public PickSession {
 public:
  bool leftButtonDown() override { return down(VK_LBUTTON); }
  Status grab() override { return ok(); }
  PickInput waitInput(std::chrono::milliseconds wait) override {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (down(VK_ESCAPE)) return {PickInput::kEscape, {}};
      if (down(VK_LBUTTON)) {
        POINT p{};
        GetCursorPos(&p);
        return {PickInput::kClick, {int(p.x), int(p.y)}};
      }
      if (std::chrono::steady_clock::now() >= end) return {};
    }
  }
  Result<ScreenRgb> pixelAt(ScreenPoint p) override {
    HDC dc = GetDC(nullptr);
    if (!dc) return fail("failed to get screen DC");
    COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(nullptr, dc);
    if (c == CLR_INVALID) return fail("no pixel at that point");
    return ScreenRgb{GetRValue(c), GetGValue(c), GetBValue(c)};
  }
};

class Win32Screen final : public Screen {
 public:
  Result<std::unique_ptr<PickSession>> open() override {
    return std::unique_ptr<PickSession>(std::make_unique<Win32PickSession>());
  }
};

}  // namespace

std::shared_ptr<Screen> makeWin32Screen() { return std::make_shared<Win32Screen>(); }

}  // namespace tulvo::os
