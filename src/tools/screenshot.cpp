#include "tools/screenshot.hpp"

#include <ctime>

#include "core/fileutil.hpp"
#include "tools/imageutils.hpp"

namespace tulvo {

namespace fs = std::filesystem;

std::string localStamp(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm lt{};
#ifdef _WIN32
  localtime_s(&lt, &tt);
#else
  localtime_r(&tt, &lt);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &lt);
  return buf;
}

Result<ScreenCapture> captureToFile(os::ScreenCapture& cap, const fs::path& folder,
                                    const fs::path& fallback, const std::string& stamp) {
  auto shot = cap.captureFull();
  if (!shot) return fail(shot.error());
  Image img{shot->width, shot->height, std::move(shot->rgba), "png"};
  std::string png = !shot->png.empty() ? std::move(shot->png) : encodePng(img).value_or("");
  std::string name = "tulvo_screenshot_" + stamp + ".png";
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path target = folder / name;
  if (!writeFile(target, png)) {
    target = fallback / name;
    if (!writeFile(target, png)) return fail("Failed to save screenshot");
  }
  return ScreenCapture{target.string(), img.width, img.height};
}

Result<std::string> saveImageCopy(const std::string& source, const fs::path& folder,
                                  const std::string& stamp) {
  auto bytes = readFile(source);
  if (!bytes) return fail(bytes.error());
  std::string name = "tulvo_" + stamp + ".png";
  if (auto st = writeFile(folder / name, *bytes); !st) return fail(st.error());
  return name;
}

}  // namespace tulvo
