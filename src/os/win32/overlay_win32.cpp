// The countdown strip: a layered, topmost, tool, never-activated popup of the class
// "TulvoTimerOverlayV2" on a thread of its own with its own message loop, repainted every
// 50 ms with GDI from the portable frame (the Linux strip paints the same frame with cairo).
// Callers only set fields under the lock and post to the window, so none waits on it.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <dwmapi.h>
// clang-format on

#include <chrono>
#include <mutex>
#include <thread>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr wchar_t kOverlayClass[] = L"TulvoTimerOverlayV2";
constexpr UINT kCloseMessage = WM_USER + 2;  // 0x402
constexpr UINT_PTR kRepaintTimer = 1;

void fill(HDC dc, const Rgb& c, int x0, int y0, int x1, int y1) {
  HBRUSH b = CreateSolidBrush(RGB(c.r, c.g, c.b));
  RECT r{x0, y0, x1, y1};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// "Segoe UI Variable" where installed (Windows 11), else "Segoe UI": the font mapper would
// otherwise pick some other face for a missing one. Asked once per process.
const wchar_t* overlayFace() {
  static const wchar_t* face = [] {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"Segoe UI Variable");
    HFONT f = CreateFontIndirectW(&lf);
    HDC probe = GetDC(nullptr);
    HGDIOBJ old = SelectObject(probe, f);
    wchar_t got[LF_FACESIZE] = {};
    GetTextFaceW(probe, LF_FACESIZE, got);
    SelectObject(probe, old);
    ReleaseDC(nullptr, probe);
    DeleteObject(f);
    return wcscmp(got, L"Segoe UI Variable") == 0 ? L"Segoe UI Variable" : L"Segoe UI";
  }();
  return face;
}

HFONT makeFont(int height, int weight) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfQuality = 6;         // CLEARTYPE_NATURAL_QUALITY
  lf.lfOutPrecision = 7;    // OUT_TT_ONLY_PRECIS
  lf.lfCharSet = DEFAULT_CHARSET;
  wcscpy(lf.lfFaceName, overlayFace());
  return CreateFontIndirectW(&lf);
}

}  // namespace

void paintOverlayGdi(void* hdc, const OverlayFrame& f) {
  HDC dc = static_cast<HDC>(hdc);
  const int W = kOverlayWidth, H = kOverlayHeight;
  fill(dc, f.background, 0, 0, W, H);
  fill(dc, f.border, 0, 0, W, 1);      // top
  fill(dc, f.border, 0, 0, 1, H);      // left
  fill(dc, f.border, W - 1, 0, W, H);  // right; there is no bottom line
  fill(dc, f.track, 0, H - 3, W, H);
  if (f.barWidth > 0) fill(dc, f.accent, 0, H - 3, f.barWidth, H);

  HFONT labelFont = makeFont(f.labelFontHeight, f.labelFontWeight);
  HFONT timeFont = makeFont(f.timeFontHeight, f.timeFontWeight);
  HGDIOBJ before = SelectObject(dc, labelFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(f.labelColor.r, f.labelColor.g, f.labelColor.b));
  std::wstring label = widen(f.label);
  RECT lr{16, 0, 260, H - 3};
  DrawTextW(dc, label.c_str(), int(label.size()), &lr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, timeFont);
  SetTextColor(dc, RGB(f.accent.r, f.accent.g, f.accent.b));
  std::wstring time = widen(f.timeText);
  RECT tr{260, 0, 326, H - 3};
  DrawTextW(dc, time.c_str(), int(time.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_RIGHT);
  SelectObject(dc, before);
  DeleteObject(labelFont);
  DeleteObject(timeFont);
}

namespace {

class Win32Overlay final : public CountdownOverlay,
                           public std::enable_shared_from_this<Win32Overlay> {
 public:
  Status show(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    HWND repaint = nullptr;
    {
      std::lock_guard lk(mu_);
      startCountdown(label, totalSec, remainingSec);
      if (running_ || starting_) {
        repaint = hwnd_;
      } else {
        starting_ = true;
        // The thread keeps this object alive until its window is gone.
        std::thread([self = shared_from_this()] { self->windowThread(); }).detach();
      }
    }
    if (repaint) InvalidateRect(repaint, nullptr, TRUE);
    return ok();
  }

  void update(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    HWND w;
    {
      std::lock_guard lk(mu_);
      if (!running_) return;
      continueCountdown(label, totalSec, remainingSec);
      w = hwnd_;
    }
    InvalidateRect(w, nullptr, TRUE);
  }

  void hide() override {
    HWND w;
    {
      std::lock_guard lk(mu_);
      if (!running_) {
        cancelled_ = starting_;  // a window still being created closes once it exists
        return;
      }
      w = hwnd_;
    }
    PostMessageW(w, kCloseMessage, 0, 0);
  }

 private:
  void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Drawn off screen and copied in one go, so the 50 ms repaint never flickers.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, kOverlayWidth, kOverlayHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    paintOverlayGdi(mem, frame());
    BitBlt(dc, 0, 0, kOverlayWidth, kOverlayHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(h, &ps);
  }

  void dismiss() {
    std::lock_guard lk(mu_);
    running_ = false;
  }

  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Win32Overlay*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    switch (msg) {
      case WM_PAINT:
        if (self) self->paint(h);
        else ValidateRect(h, nullptr);
        return 0;
      case WM_ERASEBKGND: return 1;  // the paint covers every pixel
      case WM_TIMER: InvalidateRect(h, nullptr, TRUE); return 0;
      case WM_LBUTTONDOWN:
      case kCloseMessage:
        if (self) self->dismiss();
        PostQuitMessage(0);
        return 0;
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  void windowThread() {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    {
      std::lock_guard lk(mu_);
      if (!classRegOk_) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = wndProc;
        wc.hInstance = inst;
        wc.lpszClassName = kOverlayClass;
        classRegOk_ = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
      }
    }
    int x = GetSystemMetrics(SM_CXSCREEN) - kOverlayRightMargin;
    // Shown once made, without activation: a visible-at-creation window may still be
    // activated by some window managers, and the strip must never take the keyboard.
    HWND h = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED,
                             kOverlayClass, L"", WS_POPUP, x, kOverlayTop, kOverlayWidth,
                             kOverlayHeight, nullptr, nullptr, inst, nullptr);
    if (!h) {
      std::lock_guard lk(mu_);
      starting_ = cancelled_ = false;
      return;
    }
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Layered and fully opaque: composed by the system without repainting what lies beneath.
    SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA);
    DWORD round = 2;  // DWMWCP_ROUND
    if (FAILED(DwmSetWindowAttribute(h, 33, &round, sizeof round)))
      SetWindowRgn(h, CreateRoundRectRgn(0, 0, kOverlayWidth + 1, kOverlayHeight + 1, 14, 14),
                   TRUE);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    SetTimer(h, kRepaintTimer, 50, nullptr);
    bool cancelled;
    {
      std::lock_guard lk(mu_);
      hwnd_ = h;
      cancelled = cancelled_;
      running_ = !cancelled;
      starting_ = cancelled_ = false;
    }
    if (cancelled) PostQuitMessage(0);
    MSG m;
    for (bool quit = false; !quit;) {
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(10);
        continue;
      }
      if (m.message == WM_QUIT) {
        quit = true;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    KillTimer(h, kRepaintTimer);
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
    std::lock_guard lk(mu_);
    if (hwnd_ != h) return;  // a newer window took over meanwhile
    hwnd_ = nullptr;
    running_ = false;
  }

  HWND hwnd_ = nullptr;
  bool starting_ = false, cancelled_ = false;
  bool classRegOk_ = false;
};

}  // namespace

std::shared_ptr<OverlayWindow> makeWin32OverlayWindow() { return std::make_shared<Win32Overlay>(); }

}  // namespace tulvo::os
