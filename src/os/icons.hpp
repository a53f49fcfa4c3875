#pragma once
// Icon primitives of the platform. The portable icon code (search/appicon) decides which to use
// and turns raw bitmaps into PNG.
//
// Threads: icon extraction runs on the icon cache's workers; thread-safe.
// Absent: a null capability or a file without an icon gives no icon (the item keeps its generic
// one).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tulvo::os {

/// One icon as read from the system: 32-bit top-down rows, bytes blue, green, red, alpha.
struct IconBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  /// The AND mask in the same layout and size; empty when the icon has none or it can't be read.
  std::vector<uint8_t> maskBgra;
};

enum class IconExtractor {
  LargeIcon,      // the file's first icon at 48 × 48
  ShellFileInfo,  // the shell's icon for the file (system large size)
  ExtractIcon,    // the file's first large icon
};

class Icons {
 public:
  virtual ~Icons() = default;
  /// The icon of `path` through one system extractor; nothing when it has none. Thread-safe.
  virtual std::optional<IconBitmap> extract(const std::string& path, IconExtractor how) = 0;
  /// A ready PNG (bytes) for `path` where the platform keeps icons as image files (the icon theme
  /// of a desktop entry, at 48 px); empty otherwise. Thread-safe.
  virtual std::string themeIconPng(const std::string& path) = 0;
};

}  // namespace tulvo::os
