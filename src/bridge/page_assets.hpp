#pragma once
// The page files embedded in the executable at build time.
#include <span>
#include <string_view>

namespace tulvo {

struct PageAsset {
  std::string_view path;  // "/index.html", "/assets/index-abc.js"
  std::string_view mime;
  std::string_view data;
};

/// Every embedded file, sorted by path. Static storage; safe from any thread.
std::span<const PageAsset> pageAssets();

/// The asset at `path` ("/" means "/index.html"), or nullptr.
const PageAsset* findPageAsset(std::string_view path);

}  // namespace tulvo
