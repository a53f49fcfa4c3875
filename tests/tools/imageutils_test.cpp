#include "tools/imageutils.hpp"

#include <gtest/gtest.h>

#include "core/fileutil.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

Image gradient(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = 128, p[3] = 255;
    }
  return img;
}

TEST(ImageUtils, FitSizeKeepsTheAspectAndNeverEnlarges) {
  const std::tuple<int, int, int, int, Size> cases[] = {{4000, 3000, 1920, 1080, {1440, 1080}},
                                                        {800, 600, 1920, 1080, {800, 600}},
                                                        {800, 600, 0, 300, {400, 300}},
                                                        {800, 600, 400, 0, {400, 300}},
                                                        {800, 600, -1, -1, {800, 600}}};
  for (const auto& [w, h, mw, mh, want] : cases)
    EXPECT_EQ(fitSize(w, h, mw, mh), want) << w << "x" << h;
}

TEST(ImageUtils, ResizeWritesASiblingInTheSourceFormat) {
  test::TempHome home;
  fs::path jpg = home.home() / "photo.jpg", png = home.home() / "shot.png";
  ASSERT_TRUE(writeFile(jpg, *encodeJpeg(gradient(400, 300), 95)));
  ASSERT_TRUE(writeFile(png, *encodePng(gradient(80, 60))));

  auto out = resizeImage(jpg.string(), 192, 108);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, (home.home() / "photo_144x108.jpg").string());
  auto back = decodeImage(*readFile(*out));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, "jpeg");
  EXPECT_EQ(back->width, 144);
  EXPECT_EQ(back->height, 108);

  // Already small enough: its own path, nothing written.
  out = resizeImage(png.string(), 1920, 1080);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, png.string());
  out = resizeImage(png.string(), 0, 30);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (home.home() / "shot_40x30.png").string());
  back = decodeImage(*readFile(*out));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, "png");
  // Colours survive the scaling: the left edge stays red-free, the right edge red.
  EXPECT_LT(back->rgba[0], 20);
  EXPECT_GT(back->rgba[(39) * 4], 200);
}

TEST(ImageUtils, ResizeNeverWritesThroughAPlantedLink) {
  test::TempHome home;
  fs::path png = home.home() / "shot.png", victim = home.home() / "vault.enc";
  ASSERT_TRUE(writeFile(png, *encodePng(gradient(80, 60))));
  ASSERT_TRUE(writeFile(victim, "SECRET"));
  // Links at the output name and at its temporary sibling, both aimed at a file of ours.
  fs::create_symlink(victim, home.home() / "shot_40x30.png");
  fs::create_symlink(victim, home.home() / "shot_40x30.png.tmp");
  auto out = resizeImage(png.string(), 40, 0);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(readFile(victim).value_or(""), "SECRET");
  EXPECT_FALSE(fs::is_symlink(*out));
  EXPECT_EQ(decodeImage(*readFile(*out))->width, 40);
}

TEST(ImageUtils, DecodeAndOpenErrors) {
  test::TempHome home;
  fs::path txt = home.home() / "notes.txt";
  ASSERT_TRUE(writeFile(txt, "hello"));
  auto r = resizeImage(txt.string(), 10, 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "decode: image: unknown format");
  fs::path broken = home.home() / "broken.png";
  ASSERT_TRUE(writeFile(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "junk"));
  r = resizeImage(broken.string(), 10, 10);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("decode: png: ")) << r.error();
  EXPECT_FALSE(resizeImage((home.home() / "missing.png").string(), 10, 10));
}

}  // namespace
}  // namespace tulvo
