// PNG through the imaging component: the Windows build's only PNG codec.
#ifdef _WIN32
#include "core/png_wic.hpp"

#include <gtest/gtest.h>

namespace tulvo::wic {
namespace {

TEST(PngWic, RoundTripsRgbAndRgbaPixels) {
  // The third pixel is blue with alpha 0; its colour would be lost if pixels were multiplied by
  // alpha on the way.
  const std::vector<uint8_t> rgba = {255, 0,  0,  255, 0, 255, 0, 128, 0, 0, 255, 0,
                                     10,  20, 30, 255, 1, 2,   3, 255, 4, 5, 6,   255};  // 3 x 2
  for (bool alpha : {true, false}) {
    auto png = encodePng(3, 2, rgba.data(), alpha);
    ASSERT_TRUE(png) << png.error();
    ASSERT_GE(png->size(), 8u);
    // The PNG signature starts with a non-text byte, so the letters begin at offset 1.
    EXPECT_EQ(png->substr(1, 3), "PNG");
    auto back = decodePng(*png, 100);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    std::vector<uint8_t> want = rgba;
    // Without alpha the transparency is not stored, so every fourth byte must come back as opaque
    // 255.
    if (!alpha)
      for (size_t i = 3; i < want.size(); i += 4) want[i] = 255;
    EXPECT_EQ(back->rgba, want) << "alpha " << alpha;
  }
}

TEST(PngWic, RefusesJunkAndOversizedImages) {
  EXPECT_FALSE(decodePng("not a png at all", 100));
  EXPECT_FALSE(decodePng("", 100));
  std::vector<uint8_t> px(4 * 4 * 4, 200);
  auto png = encodePng(4, 4, px.data(), true);
  ASSERT_TRUE(png);
  // The limit counts pixels, not bytes or side length: 4 x 4 is 16.
  EXPECT_FALSE(decodePng(*png, 15)) << "16 pixels over a limit of 15";
  EXPECT_FALSE(decodePng(png->substr(0, png->size() / 2), 100)) << "truncated";
  // A zero width must be refused even though the pixel buffer is valid.
  EXPECT_FALSE(encodePng(0, 1, px.data(), true));
}

}  // namespace
}  // namespace tulvo::wic
#endif
