#include "personal/dib.hpp"

#include <gtest/gtest.h>

namespace tulvo::personal {
namespace {

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}

// A packed DIB: header of `headerSize` bytes, optional 12 bytes of masks, then `pixels` as given.
std::string makeDib(int32_t w, int32_t h, uint16_t bits, uint32_t comp, const std::string& pixels,
                    uint32_t headerSize = 40, bool masks = false) {
  std::string d(headerSize, '\0');
  put32(d, 0, headerSize);
  put32(d, 4, uint32_t(w));
  put32(d, 8, uint32_t(h));
  d[12] = 1;
  d[14] = char(bits & 0xff);
  d[15] = char(bits >> 8);
  put32(d, 16, comp);
  if (masks) d += std::string("\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00", 12);
  return d + pixels;
}

std::string bgr(uint8_t b, uint8_t g, uint8_t r) { return {char(b), char(g), char(r)}; }
std::string bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return {char(b), char(g), char(r), char(a)};
}

std::array<uint8_t, 4> px(const RgbaImage& img, int x, int y) {
  const uint8_t* p = &img.rgba[size_t((y * img.width + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

int pngColorType(const std::string& png) { return png.size() > 25 ? uint8_t(png[25]) : -1; }

TEST(Dib, TwentyFourBitRowsPaddedAndBottomUp) {
  // Width 3 → 9 bytes of pixels padded to a 12-byte stride. First row in memory = red pixels.
  std::string rowRed = bgr(0, 0, 255) + bgr(0, 0, 255) + bgr(0, 0, 255) + std::string(3, '\x7f');
  std::string rowBlue = bgr(255, 0, 0) + bgr(255, 0, 0) + bgr(255, 0, 0) + std::string(3, '\x7f');
  struct Case {
    int32_t height;
    std::array<uint8_t, 4> top, bottom;
  };
  for (const Case& c :
       {Case{2, {0, 0, 255, 255}, {255, 0, 0, 255}},    // bottom-up: first row is the bottom
        Case{-2, {255, 0, 0, 255}, {0, 0, 255, 255}}}) {  // top-down
    auto img = decodeDib(makeDib(3, c.height, 24, 0, rowRed + rowBlue));
    ASSERT_TRUE(img) << c.height;
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(px(*img, x, 0), c.top) << c.height;
      EXPECT_EQ(px(*img, x, 1), c.bottom) << c.height;
    }
  }
  // One byte short of offset + stride × height.
  auto shortDib = makeDib(3, 2, 24, 0, (rowRed + rowBlue).substr(0, 23));
  auto r = decodeDib(shortDib);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Clipboard: data too small: have 63, need 64");
}

TEST(Dib, ThirtyTwoBitAlpha) {
  // All alpha bytes 0 → stored opaque (8-bit RGB PNG).
  auto img = decodeDib(makeDib(2, 1, 32, 0, bgra(10, 20, 30, 0) + bgra(40, 50, 60, 0)));
  ASSERT_TRUE(img);
  EXPECT_EQ(px(*img, 0, 0), (std::array<uint8_t, 4>{30, 20, 10, 255}));
  auto png = encodePng(*img);
  ASSERT_TRUE(png);
  EXPECT_TRUE(looksLikePng(*png));
  EXPECT_EQ(pngColorType(*png), 2);
  auto back = decodePng(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, img->rgba);

  // Half-transparent premultiplied pixel → straight alpha in an RGBA PNG.
  auto half = decodeDib(makeDib(1, 1, 32, 0, bgra(0, 64, 128, 128)));
  ASSERT_TRUE(half);
  auto p = px(*half, 0, 0);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[0], 255);
  EXPECT_NEAR(p[1], 127, 1);
  EXPECT_EQ(p[2], 0);
  auto png2 = encodePng(*half);
  ASSERT_TRUE(png2);
  EXPECT_EQ(pngColorType(*png2), 6);
  // Colour above its alpha (invalid premultiplied input) stays at full intensity.
  auto over = decodeDib(makeDib(1, 1, 32, 0, bgra(200, 0, 0, 100)));
  ASSERT_TRUE(over);
  EXPECT_EQ(px(*over, 0, 0)[2], 255);
}

TEST(Dib, BitfieldsSkipMasksAfterPlainHeader) {
  auto withMasks = decodeDib(makeDib(1, 1, 32, 3, bgra(1, 2, 3, 255), 40, true));
  ASSERT_TRUE(withMasks);
  EXPECT_EQ(px(*withMasks, 0, 0), (std::array<uint8_t, 4>{3, 2, 1, 255}));
  // A V5 header (124 bytes) carries its masks inside: no extra offset.
  auto v5 = decodeDib(makeDib(1, 1, 32, 3, bgra(7, 8, 9, 255), 124));
  ASSERT_TRUE(v5);
  EXPECT_EQ(px(*v5, 0, 0), (std::array<uint8_t, 4>{9, 8, 7, 255}));
}

TEST(Dib, Refusals) {
  struct Case {
    const char* name;
    std::string dib;
    std::string log;
  };
  for (const Case& c : std::vector<Case>{
           {"short header", std::string(39, '\0'), ""},
           {"RLE8", makeDib(1, 1, 8, 1, "x"), "Clipboard: unsupported compression 1"},
           {"PNG inside", makeDib(1, 1, 32, 5, "x"), "Clipboard: unsupported compression 5"},
           {"16-bit", makeDib(1, 1, 16, 0, "xxxx"), "Clipboard: unsupported bitCount 16"},
           {"zero width", makeDib(0, 5, 24, 0, ""), ""},
           {"negative width", makeDib(-1, 5, 24, 0, ""), ""},
           {"zero height", makeDib(5, 0, 24, 0, ""), ""},
           {"over 32 MiB", makeDib(4096, 2049, 32, 0, ""), ""},
           {"huge negative height", makeDib(1, INT32_MIN, 24, 0, ""), ""},
           // 63 bytes from another program: width × height × 4 and stride × height both wrap.
           {"size product wraps", makeDib(2130706687, -1201056466, 32, 0, std::string(23, '\xff')),
            ""},
           {"width alone over the limit", makeDib(INT32_MAX, 1, 32, 0, ""), ""},
       }) {
    auto r = decodeDib(c.dib);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text, c.log) << c.name;
  }
  // Exactly 32 MiB is still taken.
  std::string pixels(size_t(4096) * 2048 * 4, '\0');
  EXPECT_TRUE(decodeDib(makeDib(4096, 2048, 32, 0, pixels)));
}

TEST(Dib, DecodePngRejectsGarbage) {
  EXPECT_FALSE(decodePng("not a png"));
  EXPECT_FALSE(decodePng(std::string("\x89PNG\r\n\x1a\n", 8) + "truncated"));
}

}  // namespace
}  // namespace tulvo::personal
