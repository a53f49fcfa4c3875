// Hot key, tray icon, countdown strip and colour picking of the Windows layer, under Wine.
// clang-format off: Windows headers must come in this order.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <chrono>
#include <thread>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(Win32Hotkeys, OnlyOurHotkeyMessageCountsAndEveryMessageIsTaken) {
  auto keys = makeWin32Hotkeys();
  // Ctrl+Alt+Shift+F11 is free on a fresh prefix; the registration is the thread's.
  ASSERT_TRUE(keys->registerKey(0x0007, 0x7A));
  DWORD self = GetCurrentThreadId();
  EXPECT_FALSE(keys->poll()) << "empty queue";
  PostThreadMessageW(self, WM_HOTKEY, 2, 0);  // another id
  PostThreadMessageW(self, WM_APP, 1, 0);     // any other message
  PostThreadMessageW(self, WM_HOTKEY, 1, 0);
  EXPECT_FALSE(keys->poll());
  EXPECT_FALSE(keys->poll());
  EXPECT_TRUE(keys->poll()) << "one message per pass, ours last";
  EXPECT_FALSE(keys->poll());
  // Held by us now: a second registration of the same combination fails and says so.
  auto again = makeWin32Hotkeys()->registerKey(0x0007, 0x7A);
  EXPECT_FALSE(again);
  keys->unregisterKey();
  EXPECT_TRUE(keys->registerKey(0x0007, 0x7A)) << "free again after unregisterKey";
  keys->unregisterKey();
}

// A window of this process by class: tulvo.exe runs beside these tests with windows of its own.
HWND ownWindow(const wchar_t* cls) {
  struct Ctx {
    const wchar_t* cls;
    HWND found;
  } ctx{cls, nullptr};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (pid != GetCurrentProcessId() || wcscmp(name, c->cls) != 0) return TRUE;
        c->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

HWND trayWindow() { return ownWindow(L"TulvoTrayWindow"); }

// NIM_MODIFY succeeds only for an icon the notification area holds.
bool trayIconExists(HWND owner) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  nid.uFlags = NIF_TIP;
  wcscpy(nid.szTip, L"probe");
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

TEST(Win32Tray, IconComesAndGoesAndMenuCommandsRunTheirItems) {
  auto tray = makeWin32Tray();
  std::atomic<int> shows{0}, quits{0};
  TraySpec spec;
  spec.tooltip = "Tulvo — Quick Launcher (Alt+Space)";
  spec.items = {{"Show Tulvo", "", [&] { ++shows; }}, {"", "", nullptr}, {"Quit Tulvo", "", [&] {
                                                                            ++quits;
                                                                          }}};
  ASSERT_TRUE(tray->show(spec));
  HWND owner = trayWindow();
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(waitFor([&] { return trayIconExists(owner); }, 20000ms));
  // The menu answers with the item's command; the separator has none.
  SendMessageW(owner, WM_COMMAND, 100, 0);
  SendMessageW(owner, WM_COMMAND, 100, 0);
  SendMessageW(owner, WM_COMMAND, 101, 0);
  SendMessageW(owner, WM_COMMAND, 102, 0);
  EXPECT_EQ(shows, 2);
  EXPECT_EQ(quits, 1);
  // Explorer restarted: the icon is added again.
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  EXPECT_FALSE(trayIconExists(owner));
  SendMessageW(owner, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(trayIconExists(owner));
  tray->remove();
  EXPECT_EQ(trayWindow(), nullptr);
  EXPECT_FALSE(trayIconExists(owner));
  tray->remove();  // a second time does nothing
}

// One frame painted into a bitmap, read back as RGB.
struct Painted {
  HDC dc = CreateCompatibleDC(nullptr);
  uint32_t* px = nullptr;
  HBITMAP bmp;
  explicit Painted(const OverlayFrame& f) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kOverlayWidth;
    bi.bmiHeader.biHeight = -kOverlayHeight;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&px), nullptr, 0);
    SelectObject(dc, bmp);
    paintOverlayGdi(dc, f);
    GdiFlush();
  }
  ~Painted() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  Rgb at(int x, int y) const {
    uint32_t p = px[y * kOverlayWidth + x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
  }
  int count(int x0, int y0, int x1, int y1, Rgb c) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb p = at(x, y);
        if (std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40) ++n;
      }
    return n;
  }
};

// The same states and expectations as the Linux painting (tests/os/overlay_draw_test.cpp).
TEST(Win32OverlayPaint, SolidPartsAndTextBoxesMatchTheFrame) {
  OverlayLook light;
  light.dark = false;
  const Rgb blue{3, 169, 252}, green{48, 209, 88};
  struct Case {
    const char* name;
    OverlayFrame frame;
    Rgb timeColour;
  } cases[] = {
      {"fresh 5 min", overlayFrame("Tea", 300, 0, {}), blue},
      {"half time, light", overlayFrame("Tea", 300, 150, light), blue},
      {"reminder done", overlayFrame("Call", 5, 5, {}), green},
      {"zero total", overlayFrame("Zero", 0, 0, {}), green},
  };
  for (const auto& c : cases) {
    Painted img(c.frame);
    for (const auto& p : overlayProbes(c.frame))
      EXPECT_EQ(img.at(p.x, p.y), p.color)
          << c.name << ": " << p.part << " at " << p.x << "," << p.y;
    EXPECT_GT(img.count(260, 0, 326, 53, c.timeColour), 20) << c.name << ": time text";
    EXPECT_EQ(img.count(326, 1, 339, 53, c.timeColour), 0)
        << c.name << ": right-aligned in its box";
    EXPECT_GT(img.count(16, 0, 260, 53, c.frame.labelColor), 10) << c.name << ": label";
    EXPECT_EQ(img.count(1, 1, 16, 53, c.frame.labelColor), 0) << c.name << ": label starts at 16";
  }
  EXPECT_EQ(overlayFrame("Tea", 300, 150, light).barWidth, 170);
}

HWND overlayWindow() { return ownWindow(L"TulvoTimerOverlayV2"); }

TEST(Win32Overlay, LayeredTopmostStripThatAClickCloses) {
  // The user types into a window of their own: the strip must not take the focus from it.
  HWND mine = CreateWindowExW(0, L"STATIC", L"typing here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                              100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(mine);
  auto ov = makeWin32OverlayWindow();
  ASSERT_TRUE(ov->show("Tea", 300, 300));
  ASSERT_TRUE(waitFor([&] { return ov->running(); }));
  HWND h = overlayWindow();
  ASSERT_NE(h, nullptr);
  LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
  for (LONG bit :
       {LONG(WS_EX_LAYERED), LONG(WS_EX_TOPMOST), LONG(WS_EX_TOOLWINDOW), LONG(WS_EX_NOACTIVATE)})
    EXPECT_EQ(ex & bit, bit) << std::hex << bit;
  EXPECT_EQ(DWORD(GetWindowLongW(h, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE),
            DWORD(WS_POPUP | WS_VISIBLE));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) - 360);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 340);
  EXPECT_EQ(r.bottom - r.top, 56);
  // tulvo.exe runs beside these tests and may take the foreground itself: what counts is that
  // the strip never does.
  EXPECT_NE(GetForegroundWindow(), h) << "never activated";
  EXPECT_NE(GetActiveWindow(), h);

  EXPECT_TRUE(ov->show("Coffee", 60, 60));  // a second show repaints the same window
  EXPECT_EQ(overlayWindow(), h);
  PostMessageW(h, WM_LBUTTONDOWN, 0, 0);
  ASSERT_TRUE(waitFor([&] { return overlayWindow() == nullptr; }));
  EXPECT_FALSE(ov->running());
  ov->update("Coffee", 60, 50);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(overlayWindow(), nullptr) << "an update never reopens the strip";

  ASSERT_TRUE(ov->show("Again", 60, 60));
  ASSERT_TRUE(waitFor([&] { return overlayWindow() != nullptr && ov->running(); }));
  ov->hide();
  ASSERT_TRUE(waitFor([&] { return overlayWindow() == nullptr; }));
  ov->hide();  // nothing runs: nothing happens
  DestroyWindow(mine);
}

TEST(Win32Screen, ReadsThePixelAndSeesEscapeAndTheClick) {
  // A window of one known colour, read back through the screen's device context.
  HBRUSH brush = CreateSolidBrush(RGB(12, 200, 99));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = brush;
  wc.lpszClassName = L"TulvoPickProbe";
  RegisterClassW(&wc);
  HWND h = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 40, 40, 120,
                           120, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(h, nullptr);
  UpdateWindow(h);
  auto session = makeWin32Screen()->open();
  ASSERT_TRUE(session);
  bool seen = waitFor([&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    auto px = (*session)->pixelAt({100, 100});
    return px && *px == ScreenRgb{12, 200, 99};
  });
  EXPECT_TRUE(seen);
  EXPECT_FALSE((*session)->leftButtonDown());
  EXPECT_EQ((*session)->waitInput(60ms).kind, PickInput::kNone) << "no key, no click";
  // Escape held cancels; a left press is a click where the cursor is.
  auto press = [](WORD vk, bool down) {
    INPUT in{};
    if (vk == VK_LBUTTON) {
      in.type = INPUT_MOUSE;
      in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    } else {
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(1, &in, sizeof in);
  };
  press(VK_ESCAPE, true);
  EXPECT_EQ((*session)->waitInput(500ms).kind, PickInput::kEscape);
  press(VK_ESCAPE, false);
  SetCursorPos(70, 80);
  press(VK_LBUTTON, true);
  EXPECT_TRUE((*session)->leftButtonDown());
  PickInput click = (*session)->waitInput(500ms);
  press(VK_LBUTTON, false);
  EXPECT_EQ(click.kind, PickInput::kClick);
  EXPECT_EQ(click.at, (ScreenPoint{70, 80}));
  DestroyWindow(h);
  DeleteObject(brush);
}

}  // namespace
}  // namespace tulvo::os
