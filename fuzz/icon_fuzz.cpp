// System icon bitmaps of any size and content through the pixel rules: an image comes out only
// for sizes 1..256, transparent pixels carry no colour, faint alpha never survives, and the PNG
// made of it reads back pixel for pixel. The mask is applied to images of any claimed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "personal/dib.hpp"
#include "search/appicon.hpp"

using namespace tulvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // Sizes around the limits (and negative ones) from the first bytes; then colour and mask.
  int w = int(int8_t(data[0])) * (data[2] & 0x80 ? 3 : 1);
  int h = int(int8_t(data[1])) * (data[2] & 0x40 ? 3 : 1);
  bool withMask = data[2] & 1;
  data += 3, size -= 3;
  size_t half = withMask ? size / 2 : size;
  os::IconBitmap bmp;
  bmp.width = w, bmp.height = h;
  bmp.bgra.assign(data, data + half);
  if (withMask) bmp.maskBgra.assign(data + half, data + size);

  auto img = search::iconToImage(bmp);
  if (img) {
    if (w < 1 || h < 1 || w > 256 || h > 256) std::abort();
    if (img->rgba.size() != size_t(w) * size_t(h) * 4) std::abort();
    for (size_t i = 0; i < img->rgba.size(); i += 4) {
      uint8_t a = img->rgba[i + 3];
      if (a == 0 && (img->rgba[i] || img->rgba[i + 1] || img->rgba[i + 2])) std::abort();
      if (a > 0 && a < 25) std::abort();
    }
    std::string png = search::encodePng(*img);
    if (png.empty()) std::abort();
    auto back = personal::decodePng(png);
    if (!back || back->width != w || back->height != h || back->rgba != img->rgba) std::abort();
  }

  search::RgbaImage claimed{w, h, std::vector<uint8_t>(half & ~size_t(3), 0)};
  search::applyIconMask(claimed, bmp.maskBgra);
  return 0;
}
