#pragma once
// Screen capture saved as PNG, the region tool, and saving clipboard images.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.hpp"
#include "core/method_table.hpp"
#include "core/result.hpp"
#include "os/screen_capture.hpp"

namespace tulvo {

/// CaptureScreen's answer: path, width and height, or only the error.
struct CaptureResult {
  std::string path;
  int width = 0, height = 0;
  std::string error;
  bool operator==(const CaptureResult&) const = default;
};
/// {"path", "width", "height"} on success, {"error"} otherwise.
void to_json(json& j, const CaptureResult& r);

/// "YYYYMMDD_HHMMSS" of a wall time in local time.
std::string localStamp(std::chrono::system_clock::time_point t);

/// Captures the primary screen and writes "tulvo_screenshot_<stamp>.png" into `folder` (created
/// when needed), else into `fallback`; "Failed to save screenshot" when neither takes it.
CaptureResult captureToFile(os::ScreenCapture& cap, const std::filesystem::path& folder,
                            const std::filesystem::path& fallback, const std::string& stamp);

/// Copies an image file into `folder` as "tulvo_<stamp>.png" and answers that file name.
Result<std::string> saveImageCopy(const std::string& source, const std::filesystem::path& folder,
                                  const std::string& stamp);

template <>
struct TsName<CaptureResult> {
  static std::string name() { return "CaptureResult"; }
};

}  // namespace tulvo
