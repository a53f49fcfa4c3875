#include "search/appicon.hpp"

#ifdef _WIN32
#include "core/png_wic.hpp"
#else
#include <png.h>
#endif

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/apps.hpp"
#include "search/launch.hpp"

namespace fs = std::filesystem;

namespace tulvo::search {

// ---------------------------------------------------------------- pixels

std::optional<RgbaImage> iconToImage(const os::IconBitmap& bmp) {
  const int w = bmp.width, h = bmp.height;
  if (w < 1 || h < 1 || w > 256 || h > 256) return std::nullopt;
  const size_t n = size_t(w) * size_t(h);
  if (bmp.bgra.size() < n * 4) return std::nullopt;
  bool hasAlpha = false;
  for (size_t i = 0; i < n; ++i)
    if (bmp.bgra[i * 4 + 3] != 0) {
      hasAlpha = true;
      break;
    }
  RgbaImage img{w, h, std::vector<uint8_t>(n * 4, 0)};
  for (size_t i = 0; i < n; ++i) {
    unsigned b = bmp.bgra[i * 4], g = bmp.bgra[i * 4 + 1], r = bmp.bgra[i * 4 + 2],
             a = bmp.bgra[i * 4 + 3];
    uint8_t* o = &img.rgba[i * 4];
    if (hasAlpha) {
      if (a <= 24) continue;  // transparent
      if (a == 255) {
        o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b), o[3] = 255;
        continue;
      }
      unsigned ur = r * 255 / a, ug = g * 255 / a, ub = b * 255 / a;
      if (ur > 240 && ug > 240 && ub > 240 && a < 100) continue;  // light fringe
      o[0] = uint8_t(std::min(ur, 255u)), o[1] = uint8_t(std::min(ug, 255u)),
      o[2] = uint8_t(std::min(ub, 255u));
      o[3] = uint8_t(a);
    } else {
      if (r == 0 && g == 0 && b == 0) continue;
      o[0] = uint8_t(r), o[1] = uint8_t(g), o[2] = uint8_t(b), o[3] = 255;
    }
  }
  if (!hasAlpha && !bmp.maskBgra.empty()) applyIconMask(img, bmp.maskBgra);
  return img;
}

void applyIconMask(RgbaImage& img, const std::vector<uint8_t>& mask) {
  // Sizes are checked before the product: a negative one would wrap it to a small count.
  if (img.width < 1 || img.height < 1) return;
  const size_t n = size_t(img.width) * size_t(img.height);
  if (mask.size() != n * 4 || img.rgba.size() != n * 4) return;
  for (size_t i = 0; i < n; ++i)
    if (mask[i * 4] == 255 && mask[i * 4 + 1] == 255 && mask[i * 4 + 2] == 255)
      std::memset(&img.rgba[i * 4], 0, 4);
}

#ifndef _WIN32
namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), len);
}
void pngFlush(png_structp) {}

}  // namespace
#endif

std::string encodePng(const RgbaImage& img) {
  if (img.width < 1 || img.height < 1 ||
      img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
    return "";
#ifdef _WIN32
  auto png = wic::encodePng(img.width, img.height, img.rgba.data(), true);
  return png ? std::move(*png) : std::string();
#else
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "";
  png_infop info = png_create_info_struct(png);
  std::string out;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return "";
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&img.rgba[size_t(y) * size_t(img.width) * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
#endif
}

// ---------------------------------------------------------------- shortcuts

namespace {

uint32_t le32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

std::string folderOf(const std::string& p) {
  size_t sep = p.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : p.substr(0, sep);
}

}  // namespace

std::optional<std::string> lnkTargetFromBytes(std::string_view b) {
  if (b.size() < 76 || le32(b, 0) != 76) return std::nullopt;
  uint16_t flags = le16(b, 20);
  size_t pos = 76;
  if (flags & 1) {
    if (b.size() < 78) return std::nullopt;
    pos = 78 + le16(b, 76);
  }
  std::string target;
  if ((flags & 2) && pos + 4 <= b.size()) {
    uint32_t infoSize = le32(b, pos);
    if (infoSize >= 28 && uint64_t(pos) + infoSize <= b.size()) {
      uint32_t off = le32(b, pos + 16);
      if (off != 0) {
        size_t start = pos + off;
        size_t end = std::min(pos + size_t(infoSize), b.size());
        if (start < end) {
          size_t z = b.find('\0', start);
          if (z == std::string_view::npos || z > end) z = end;
          target.assign(b.substr(start, z - start));
        }
      }
    }
  }
  if (!toLowerAscii(target).ends_with(".exe")) return std::nullopt;
  return target;
}

std::optional<std::string> findAppExe(const std::string& folder) {
  std::string best;
  for (const auto& e : os::sortedEntries(folder)) {
    std::error_code ec;
    std::string name = e.path().filename().string();
    if (e.is_directory(ec) && name.starts_with("app-")) best = name;  // the last one in name order
  }
  if (best.empty()) return std::nullopt;
  fs::path sub = fs::path(folder) / best;
  for (const auto& e : os::sortedEntries(sub)) {
    std::string low = toLowerAscii(e.path().filename().string());
    if (!low.ends_with(".exe") || low == "update.exe") continue;
    if (low.find("squirrel") != std::string::npos || low.find("helper") != std::string::npos)
      continue;
    return e.path().string();
  }
  return std::nullopt;
}

std::optional<std::string> resolveLnkTarget(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  auto target = lnkTargetFromBytes(*bytes);
  if (!target) return std::nullopt;
  if (toLowerAscii(*target).ends_with("update.exe")) {
    if (auto real = findAppExe(folderOf(*target))) return real;
  }
  return target;
}

// ---------------------------------------------------------------- cache

IconCache::IconCache(std::shared_ptr<os::Icons> icons) : icons_(std::move(icons)) {}

std::string IconCache::fromExtractor(const std::string& path, os::IconExtractor how) {
  auto bmp = icons_->extract(path, how);
  if (!bmp) return "";
  auto img = iconToImage(*bmp);
  if (!img) return "";
  std::string png = encodePng(*img);
  return png.empty() ? "" : base64Encode(png);
}

std::string IconCache::extractIcon(const std::string& path) {
  if (!icons_) return "";
  using E = os::IconExtractor;
  std::string ext = pathExtension(path);
  std::string icon;
  if (ext == ".exe" || ext == ".ico") {
    icon = fromExtractor(path, E::LargeIcon);
    if (icon.empty()) icon = fromExtractor(path, E::ExtractIcon);
  } else if (ext == ".lnk") {
    if (auto target = resolveLnkTarget(path)) {
      for (E how : {E::LargeIcon, E::ShellFileInfo, E::ExtractIcon}) {
        icon = fromExtractor(*target, how);
        if (!icon.empty()) break;
      }
    }
  }
  if (icon.empty()) icon = fromExtractor(path, E::ShellFileInfo);
  if (icon.empty()) {
    // Desktops that keep icons as image files (an icon theme) answer them ready-made.
    std::string png = icons_->themeIconPng(path);
    if (!png.empty()) icon = base64Encode(png);
  }
  return icon;
}

std::string IconCache::extractAppIcon(const std::string& path) {
  {
    std::shared_lock lk(mu_);
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
  }
  ++extractions_;
  std::string icon = extractIcon(path);
  std::unique_lock lk(mu_);
  cache_[path] = icon;
  return icon;
}

void IconCache::preload(const std::vector<std::string>& paths) {
  constexpr size_t kQueue = 50;
  constexpr int kWorkers = 10;
  std::mutex mu;
  std::condition_variable notEmpty, notFull;
  std::deque<std::string> queue;
  bool closed = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      for (;;) {
        std::string p;
        {
          std::unique_lock lk(mu);
          notEmpty.wait(lk, [&] { return closed || !queue.empty(); });
          if (queue.empty()) return;
          p = std::move(queue.front());
          queue.pop_front();
        }
        notFull.notify_one();
        (void)extractAppIcon(p);  // fills the cache; the icon itself is read later
      }
    });
  }
  for (const auto& p : paths) {
    std::unique_lock lk(mu);
    notFull.wait(lk, [&] { return queue.size() < kQueue; });
    queue.push_back(p);
    lk.unlock();
    notEmpty.notify_one();
  }
  {
    std::lock_guard lk(mu);
    closed = true;
  }
  notEmpty.notify_all();
  for (auto& t : workers) t.join();
}

}  // namespace tulvo::search
