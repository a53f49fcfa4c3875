#include "search/appicon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace fs = std::filesystem;

namespace tulvo::search {

namespace {

os::IconBitmap solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  os::IconBitmap bmp{w, h, {}, {}};
  for (int i = 0; i < w * h; ++i) bmp.bgra.insert(bmp.bgra.end(), {b, g, r, a});
  return bmp;
}

std::vector<uint8_t> px(const RgbaImage& img, int i) {
  return {img.rgba.begin() + i * 4, img.rgba.begin() + i * 4 + 4};
}

void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF), s[at + 1] = char(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char((v >> (8 * k)) & 0xFF);
}

// A minimal Shell Link: header, an ID list of `idBytes`, and a link info with a local base path.
std::string makeLnk(const std::string& target, uint16_t idBytes = 6, bool withInfo = true) {
  std::string s(76, '\0');
  put32(s, 0, 76);
  put16(s, 20, uint16_t(1 | (withInfo ? 2 : 0)));
  std::string ids(2 + idBytes, '\x11');
  put16(ids, 0, idBytes);
  s += ids;
  if (withInfo) {
    std::string info(28, '\0');
    info += target;
    info += '\0';
    put32(info, 0, uint32_t(info.size()));
    put32(info, 4, 28);
    put32(info, 8, 1);
    put32(info, 16, 28);  // local base path offset
    s += info;
  }
  s += std::string(16, '\0');  // trailing data blocks
  return s;
}

}  // namespace

TEST(AppIcon, PixelRules) {
  // Alpha 50, premultiplied grey 48: un-premultiplied to 244 → a light fringe, dropped.
  auto fringe = iconToImage(solid(1, 1, 48, 48, 48, 50));
  ASSERT_TRUE(fringe);
  EXPECT_EQ(px(*fringe, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  auto mid = iconToImage(solid(1, 1, 48, 48, 48, 120));
  EXPECT_EQ(px(*mid, 0), (std::vector<uint8_t>{102, 102, 102, 120}));
  struct Case {
    uint8_t b, g, r, a;
    std::vector<uint8_t> want;
  } cases[] = {
      {10, 20, 30, 255, {30, 20, 10, 255}},  // opaque: channels swapped to RGB
      {10, 20, 30, 24, {0, 0, 0, 0}},        // too faint
      {200, 10, 20, 150, {34, 17, 255, 150}},  // blue 340 capped at 255
      {200, 100, 50, 25, {0, 0, 0, 0}},       // all above 240 at alpha 25: a fringe
      {0, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // One opaque pixel beside makes the icon count as having alpha.
    os::IconBitmap bmp = solid(2, 1, 1, 1, 1, 255);
    bmp.bgra[0] = c.b, bmp.bgra[1] = c.g, bmp.bgra[2] = c.r, bmp.bgra[3] = c.a;
    auto img = iconToImage(bmp);
    ASSERT_TRUE(img);
    EXPECT_EQ(px(*img, 0), c.want) << int(c.a);
  }
  EXPECT_FALSE(iconToImage(solid(257, 1, 1, 1, 1, 255)));
  EXPECT_FALSE(iconToImage(solid(0, 16, 1, 1, 1, 255)));
  EXPECT_TRUE(iconToImage(solid(256, 256, 1, 1, 1, 255)));
}

TEST(AppIcon, NoAlphaUsesBlackAndTheMask) {
  os::IconBitmap bmp{3, 1, {0, 0, 0, 0, 5, 6, 7, 0, 9, 9, 9, 0}, {}};
  bmp.maskBgra = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0};  // third pixel masked out
  auto img = iconToImage(bmp);
  ASSERT_TRUE(img);
  EXPECT_EQ(px(*img, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(px(*img, 1), (std::vector<uint8_t>{7, 6, 5, 255}));
  EXPECT_EQ(px(*img, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
  bmp.maskBgra.resize(4);  // an unreadable mask leaves the image as it is
  EXPECT_EQ(px(*iconToImage(bmp), 2), (std::vector<uint8_t>{9, 9, 9, 255}));
  // Negative sizes wrap width × height to 1: the 4-byte mask must not be applied to no pixels.
  RgbaImage bogus{-1, -1, {}};
  applyIconMask(bogus, {255, 255, 255, 0});
  EXPECT_TRUE(bogus.rgba.empty());
  std::string png = encodePng(*img);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(AppIcon, ShellLinkTargets) {
  EXPECT_EQ(lnkTargetFromBytes(makeLnk("C:\\Apps\\Tool.EXE")), "C:\\Apps\\Tool.EXE");
  EXPECT_FALSE(lnkTargetFromBytes(makeLnk("C:\\Docs\\report.pdf")));
  EXPECT_FALSE(lnkTargetFromBytes(makeLnk("C:\\x.exe", 6, false)));
  std::string bad = makeLnk("C:\\x.exe");
  bad[0] = 0x4D;
  EXPECT_FALSE(lnkTargetFromBytes(bad));
  EXPECT_FALSE(lnkTargetFromBytes(makeLnk("C:\\x.exe").substr(0, 75)));
  // An ID list that runs past the end, and a link info size beyond the file: no target, no crash.
  std::string over = makeLnk("C:\\x.exe");
  put16(over, 76, 0xFFFF);
  EXPECT_FALSE(lnkTargetFromBytes(over));
  std::string big = makeLnk("C:\\x.exe");
  put32(big, 84, 0x7FFFFFFF);
  EXPECT_FALSE(lnkTargetFromBytes(big));
  for (size_t cut = 0; cut < makeLnk("C:\\x.exe").size(); ++cut)
    (void)lnkTargetFromBytes(makeLnk("C:\\x.exe").substr(0, cut));
}

TEST(AppIcon, UpdaterStubLeadsToTheNewestAppFolder) {
  test::TempHome home;
  fs::path app = home.home() / "Chat";
  for (const char* f :
       {"app-1.0.0/chat.exe", "app-1.2.0/Update.exe", "app-1.2.0/squirrel.exe",
        "app-1.2.0/chat_helper.exe", "app-1.2.0/chat.exe", "app-1.2.0/readme.txt"}) {
    fs::create_directories((app / f).parent_path());
    std::ofstream(app / f) << "x";
  }
  std::ofstream(app / "Update.exe") << "x";
  fs::path lnk = home.home() / "Chat.lnk";
  std::ofstream(lnk, std::ios::binary) << makeLnk((app / "Update.exe").string());
  EXPECT_EQ(resolveLnkTarget(lnk.string()), (app / "app-1.2.0" / "chat.exe").string());
  EXPECT_EQ(findAppExe((home.home() / "none").string()), std::nullopt);
}

TEST(AppIcon, CacheExtractsOncePerPathAndCachesFailures) {
  auto icons = std::make_shared<os::fake::FakeIcons>();
  icons->setBitmap("/a.exe", os::IconExtractor::LargeIcon, solid(2, 2, 0, 0, 255, 255));
  icons->setThemePng("/v.desktop", "PNGDATA");
  IconCache cache(icons);
  std::string a = cache.extractAppIcon("/a.exe");
  ASSERT_FALSE(a.empty());
  std::string png;
  ASSERT_TRUE(base64Decode(a, png));
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(cache.extractAppIcon("/a.exe"), a);
  EXPECT_EQ(cache.extractAppIcon("/v.desktop"), base64Encode("PNGDATA"));
  EXPECT_EQ(cache.extractAppIcon("/missing.exe"), "");
  EXPECT_EQ(cache.extractAppIcon("/missing.exe"), "");
  EXPECT_EQ(cache.extractions(), 3u);
  // A document shortcut falls back to the shell's icon of the shortcut itself.
  auto reqs = icons->requests();
  EXPECT_EQ(reqs.front(), "0:/a.exe");

  std::vector<std::string> paths;
  for (int i = 0; i < 120; ++i) paths.push_back("/p" + std::to_string(i) + ".exe");
  paths.push_back("/a.exe");  // already cached: no second extraction
  cache.preload(paths);
  EXPECT_EQ(cache.extractions(), 3u + 120u);
}

TEST(AppIcon, DocumentShortcutUsesTheShortcutsOwnIcon) {
  test::TempHome home;
  fs::path lnk = home.home() / "Doc.lnk";
  std::ofstream(lnk, std::ios::binary) << makeLnk("C:\\Docs\\report.pdf");
  auto icons = std::make_shared<os::fake::FakeIcons>();
  IconCache cache(icons);
  (void)cache.extractAppIcon(lnk.string());
  auto reqs = icons->requests();
  ASSERT_GE(reqs.size(), 1u);
  EXPECT_EQ(reqs[0], "1:" + lnk.string());  // straight to the shell icon of the .lnk
}

}  // namespace tulvo::search
