#pragma once
// PNG and JPEG through the Windows Imaging Component (the Windows build has no libpng or
// libjpeg). Pixels are 8-bit RGBA rows, top row first.
#ifdef _WIN32
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::wic {

/// PNG file bytes; 8-bit RGB when `withAlpha` is false (the alpha bytes are dropped), else RGBA.
Result<std::string> encodePng(int width, int height, const uint8_t* rgba, bool withAlpha);

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
/// Any PNG to straight-alpha RGBA; refuses images of more than `maxPixels` pixels.
Result<Pixels> decodePng(std::string_view png, uint64_t maxPixels);
/// A baseline or progressive JPEG to RGBA (alpha 255); the same size limit.
Result<Pixels> decodeJpeg(std::string_view jpeg, uint64_t maxPixels);
/// JPEG file bytes at `quality` (1-100); alpha is dropped.
Result<std::string> encodeJpeg(int width, int height, const uint8_t* rgba, int quality);

}  // namespace tulvo::wic
#endif
