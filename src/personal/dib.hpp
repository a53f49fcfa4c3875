#pragma once
// Device-independent bitmaps (the clipboard's CF_DIB / CF_DIBV5 blocks) to PNG, and PNG encoding.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::personal {

struct DibHeader {
  uint32_t size = 0;  // biSize: where the pixel data (or the colour masks) start
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0 BI_RGB, 3 BI_BITFIELDS
};

/// The header fields, or nothing when the block is shorter than a BITMAPINFOHEADER (40 bytes).
std::optional<DibHeader> readDibHeader(std::string_view dib);

/// An 8-bit RGBA image, row-major, top row first; `rgba` holds width × height × 4 bytes.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

/// Why a DIB was refused. `text` is the log line to write; empty for refusals that are not logged.
struct DibRefusal {
  std::string text;
};

/// Largest image taken from the clipboard, in bytes of RGBA (32 MiB).
inline constexpr int64_t kMaxDibRgbaBytes = 33'554'432;

/// Decodes a packed 24- or 32-bit BI_RGB / BI_BITFIELDS DIB into straight-alpha RGBA. A 32-bit
/// alpha byte of 0 is taken as opaque; the colours are taken as alpha-premultiplied.
std::expected<RgbaImage, DibRefusal> decodeDib(std::string_view dib);

/// PNG with default compression: 8-bit RGB when every pixel is opaque, else 8-bit RGBA.
Result<std::string> encodePng(const RgbaImage& img);

/// Decodes a PNG into RGBA (for tests and image tools).
Result<RgbaImage> decodePng(std::string_view png);

inline bool looksLikePng(std::string_view b) {
  return b.size() >= 4 && uint8_t(b[0]) == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

}  // namespace tulvo::personal
