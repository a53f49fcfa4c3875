#pragma once
// Application icons as base64 PNG text, cached per path and warmed in the background.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/icons.hpp"

namespace tulvo::search {

/// Straight-alpha RGBA pixels, rows top-down.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

/// The pixel rules turning a system icon bitmap into straight alpha: real alpha is
/// un-premultiplied (faint light fringes dropped); without alpha, black is transparent and the
/// mask (white = transparent) decides the rest. Nothing for sizes outside 1..256. Pure.
std::optional<RgbaImage> iconToImage(const os::IconBitmap& bmp);
/// Where the mask pixel's blue, green and red are all 255 the output pixel becomes transparent.
/// A mask of the wrong size leaves the image unchanged.
void applyIconMask(RgbaImage& img, const std::vector<uint8_t>& maskBgra);
/// PNG file bytes of the image (default settings); empty on failure.
std::string encodePng(const RgbaImage& img);

/// The ".exe" target of a Shell Link file's bytes (local base path), or nothing. Pure.
std::optional<std::string> lnkTargetFromBytes(std::string_view bytes);
/// Reads the shortcut; an "update.exe" stub target is replaced by the real program next to it.
std::optional<std::string> resolveLnkTarget(const std::string& path);
/// The first program in the greatest "app-*" folder of `folder` (not update.exe, squirrel or
/// helper).
std::optional<std::string> findAppExe(const std::string& folder);

/// The process-wide icon cache. Failures are cached as the empty text; entries never leave.
class IconCache {
 public:
  explicit IconCache(std::shared_ptr<os::Icons> icons);
  /// The cached icon text of `path`, extracting it on a miss (without holding the lock).
  /// Safe from many threads.
  std::string extractAppIcon(const std::string& path);
  /// Warms the cache: 10 workers fed through a bounded queue of 50, in the given order. Blocks
  /// until all are done.
  void preload(const std::vector<std::string>& paths);
  /// How many extractions ran (not cache hits).
  uint64_t extractions() const { return extractions_.load(); }

 private:
  std::string extractIcon(const std::string& path);
  std::string fromExtractor(const std::string& path, os::IconExtractor how);

  std::shared_ptr<os::Icons> icons_;
  std::shared_mutex mu_;
  std::unordered_map<std::string, std::string> cache_;
  std::atomic<uint64_t> extractions_{0};
};

}  // namespace tulvo::search
