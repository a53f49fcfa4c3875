// The Windows clipboard: the sequence number, CF_UNICODETEXT, CF_HDROP (DROPFILES, wide paths),
// CF_DIB / CF_DIBV5 and the registered "PNG" format. Reads try OpenClipboard up to 8 times
// (80 ms apart) while another program holds it; writes try once.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <chrono>
#include <cstring>
#include <thread>

#include "core/png_wic.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr size_t kMaxTextUnits = 1'048'576;

UINT pngFormat() {
  static const UINT id = RegisterClipboardFormatW(L"PNG");
  return id;
}

UINT formatId(ClipFormat f) {
  switch (f) {
    case ClipFormat::Text: return CF_UNICODETEXT;
    case ClipFormat::Files: return CF_HDROP;
    case ClipFormat::Png: return pngFormat();
    case ClipFormat::Dib: return CF_DIB;
    case ClipFormat::DibV5: return CF_DIBV5;
    case ClipFormat::Bitmap: return CF_BITMAP;
  }
  return 0;
}

// Open for the length of a scope; closed on every path.
class Opened {
 public:
  explicit Opened(int attempts) {
    for (int i = 0; i < attempts; ++i) {
      if (OpenClipboard(nullptr)) {
        open_ = true;
        return;
      }
      if (attempts > 1) std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
  }
  ~Opened() {
    if (open_) CloseClipboard();
  }
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// A locked global block.
class Locked {
 public:
  explicit Locked(HANDLE h)
      : h_(h), p_(h ? GlobalLock(h) : nullptr), size_(p_ ? GlobalSize(h) : 0) {}
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  const char* data() const { return static_cast<const char*>(p_); }
  size_t size() const { return size_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HANDLE h_;
  void* p_;
  size_t size_;
};

// Empties the clipboard and hands it blocks; SetClipboardData takes ownership of each one.
Status putBlocks(const std::vector<std::pair<UINT, std::string>>& blocks) {
  Opened open(1);
  if (!open) return fail(kClipboardOpenFailed);
  EmptyClipboard();
  for (const auto& [format, bytes] : blocks) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!mem) return fail("GlobalAlloc failed");
    void* p = GlobalLock(mem);
    if (!p) {
      GlobalFree(mem);
      return fail("GlobalLock failed");
    }
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(mem);
    if (!SetClipboardData(format, mem)) {
      GlobalFree(mem);
      return fail("SetClipboardData failed");
    }
  }
  return ok();
}

std::string utf16Bytes(const std::wstring& w) {
  return std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
}

// A bottom-up 32-bit BI_RGB DIB of straight-alpha RGBA pixels, for programs without PNG.
std::string dibOf(const wic::Pixels& px) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = px.width;
  h.biHeight = px.height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out.reserve(sizeof h + px.rgba.size());
  for (int y = px.height - 1; y >= 0; --y)
    for (int x = 0; x < px.width; ++x) {
      const uint8_t* p = &px.rgba[(size_t(y) * size_t(px.width) + size_t(x)) * 4];
      unsigned a = p[3];
      // Premultiplied, as readers of 32-bit DIBs expect.
      out += char(p[2] * a / 255);
      out += char(p[1] * a / 255);
      out += char(p[0] * a / 255);
      out += char(a);
    }
  return out;
}

class Win32Clipboard final : public Clipboard {
 public:
  uint64_t sequence() override { return GetClipboardSequenceNumber(); }

  bool available(ClipFormat f) override {
    UINT id = formatId(f);
    return id != 0 && IsClipboardFormatAvailable(id);
  }

  Result<std::string> readText() override {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::string();
    Opened open(8);
    if (!open) return fail(kClipboardOpenFailed);
    Locked block(GetClipboardData(CF_UNICODETEXT));
    if (!block) return std::string();
    const auto* w = reinterpret_cast<const wchar_t*>(block.data());
    size_t max = std::min(block.size() / sizeof(wchar_t), kMaxTextUnits), n = 0;
    while (n < max && w[n]) ++n;
    return narrow(std::wstring_view(w, n));
  }

  Result<std::vector<std::string>> readFiles() override {
    std::vector<std::string> out;
    if (!IsClipboardFormatAvailable(CF_HDROP)) return out;
    Opened open(8);
    if (!open) return fail(kClipboardOpenFailed);
    auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    if (!drop) return out;
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      wchar_t buf[1024] = {};
      UINT n = DragQueryFileW(drop, i, buf, 1024);
      if (n > 0) out.push_back(narrow(std::wstring_view(buf, std::min<UINT>(n, 1023))));
    }
    return out;
  }

  Result<std::string> readImageData(ClipFormat f) override {
    if (f != ClipFormat::Png && f != ClipFormat::Dib && f != ClipFormat::DibV5)
      return fail("not an image data format");
    UINT id = formatId(f);
    if (id == 0 || !IsClipboardFormatAvailable(id)) return fail("format not on the clipboard");
    Opened open(8);
    if (!open) return fail(kClipboardOpenFailed);
    Locked block(GetClipboardData(id));
    if (!block) return fail("no data for the format");
    return std::string(block.data(), block.size());
  }

  Status writeText(const std::string& text) override {
    if (text.find('\0') != std::string::npos) return fail("text holds a NUL character");
    return putBlocks({{CF_UNICODETEXT, utf16Bytes(widen(text))}});
  }

  Status writeFiles(const std::vector<std::string>& paths) override {
    DROPFILES df{};
    df.pFiles = sizeof(DROPFILES);
    df.fWide = TRUE;
    std::string block(reinterpret_cast<const char*>(&df), sizeof df);
    for (const auto& p : paths) block += utf16Bytes(widen(p));
    block.append(sizeof(wchar_t), '\0');  // the empty name that ends the list
    return putBlocks({{CF_HDROP, block}});
  }

  Status writePng(const std::string& png) override {
    auto px = wic::decodePng(png, 1u << 26);
    if (!px) return fail(px.error());
    std::vector<std::pair<UINT, std::string>> blocks;
    if (pngFormat()) blocks.emplace_back(pngFormat(), png);
    blocks.emplace_back(CF_DIB, dibOf(*px));
    return putBlocks(blocks);
  }
};

}  // namespace

std::shared_ptr<Clipboard> makeWin32Clipboard() { return std::make_shared<Win32Clipboard>(); }

}  // namespace tulvo::os
