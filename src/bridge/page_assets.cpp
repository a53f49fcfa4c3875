#include "bridge/page_assets.hpp"

namespace tulvo {

const PageAsset* findPageAsset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& a : pageAssets())
    if (a.path == path) return &a;
  return nullptr;
}

}  // namespace tulvo
