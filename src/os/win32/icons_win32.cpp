// Icons from the system's extractors (PrivateExtractIconsW at 48 px, SHGetFileInfoW,
// ExtractIconExW), read back with GetIconInfo and GetDIBits as 32-bit top-down BGRA rows with
// the AND mask in the same layout. Every handle is released on every path.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

bool readBits(HDC dc, HBITMAP bmp, int w, int h, std::vector<uint8_t>& out) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  out.assign(size_t(w) * size_t(h) * 4, 0);
  return GetDIBits(dc, bmp, 0, UINT(h), out.data(), &bi, DIB_RGB_COLORS) == h;
}

std::optional<IconBitmap> bitmapOf(HICON icon) {
  if (!icon) return std::nullopt;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) {
    DestroyIcon(icon);
    return std::nullopt;
  }
  std::optional<IconBitmap> out;
  BITMAP bm{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) && bm.bmWidth > 0 &&
      bm.bmHeight > 0 && bm.bmWidth <= 256 && bm.bmHeight <= 256) {
    HDC dc = CreateCompatibleDC(nullptr);
    IconBitmap b;
    b.width = bm.bmWidth;
    b.height = bm.bmHeight;
    if (dc && readBits(dc, info.hbmColor, b.width, b.height, b.bgra)) {
      if (info.hbmMask && !readBits(dc, info.hbmMask, b.width, b.height, b.maskBgra))
        b.maskBgra.clear();
      out = std::move(b);
    }
    if (dc) DeleteDC(dc);
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  return out;
}

class Win32Icons final : public Icons {
 public:
  std::optional<IconBitmap> extract(const std::string& path, IconExtractor how) override {
    std::wstring w = widen(path);
    HICON icon = nullptr;
    switch (how) {
      case IconExtractor::LargeIcon: {
        UINT id = 0;
        if (PrivateExtractIconsW(w.c_str(), 0, 48, 48, &icon, &id, 1, 0) != 1) icon = nullptr;
        break;
      }
      case IconExtractor::ShellFileInfo: {
        SHFILEINFOW info{};
        if (SHGetFileInfoW(w.c_str(), 0, &info, sizeof info, SHGFI_ICON)) icon = info.hIcon;
        break;
      }
      case IconExtractor::ExtractIcon:
        if (ExtractIconExW(w.c_str(), 0, &icon, nullptr, 1) < 1) icon = nullptr;
        break;
    }
    return bitmapOf(icon);
  }

  std::string themeIconPng(const std::string&) override { return ""; }  // Windows has no icon theme
};

}  // namespace

std::shared_ptr<Icons> makeWin32Icons() { return std::make_shared<Win32Icons>(); }

}  // namespace tulvo::os
