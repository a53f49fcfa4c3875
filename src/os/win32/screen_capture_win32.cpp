// Screen capture on Windows: the primary screen copied with BitBlt and read with GetDIBits; the
// region capture is the system's screen-clip tool (the snipping tool where it is missing).
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// Copies the primary screen into an RGBA buffer, or starts a system tool for capturing a region.
// The full capture goes from the screen's device context to a memory bitmap and then to bytes, and
// each early return releases the GDI handles obtained so far. The region path reports only whether
// a tool could be started and hands back no pixels.
class Win32ScreenCapture final : public ScreenCapture {
 public:
  explicit Win32ScreenCapture(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  Result<CapturedScreen> captureFull() override {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return fail("Failed to get screen size");
    HDC screen = GetDC(nullptr);
    if (!screen) return fail("Failed to get screen DC");
    HDC mem = CreateCompatibleDC(screen);
    if (!mem) {
      ReleaseDC(nullptr, screen);
      return fail("Failed to create compatible DC");
    }
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    if (!bmp) {
      DeleteDC(mem);
      ReleaseDC(nullptr, screen);
      return fail("Failed to create bitmap");
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    // GetDIBits requires a bitmap that is not selected into a device context, so it is taken out
    // before the read.
    SelectObject(mem, old);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);  // 40
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    CapturedScreen out;
    out.width = w;
    out.height = h;
    // Rows of 32-bit pixels need no padding: 1920 x 1080 takes exactly 8294400 bytes.
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    GetDIBits(mem, bmp, 0, UINT(h), out.rgba.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      std::swap(out.rgba[i], out.rgba[i + 2]);  // BGRA -> RGBA
      // BI_RGB gives the fourth byte no meaning, so it is made opaque: 10 20 30 00 ends as 30 20
      // 10 FF.
      out.rgba[i + 3] = 255;
    }
    return out;
  }

  Status startRegionCapture() override {
    // A URI is not a program to run; cmd's built-in start opens it through its registered handler.
    if (spawn_->start({"cmd", "/C", "start", "ms-screenclip:"})) return ok();
    return spawn_->start({"snippingtool.exe"});
  }

 private:
  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<ScreenCapture> makeWin32ScreenCapture(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<Win32ScreenCapture>(std::move(spawn));
}

}  // namespace tulvo::os
