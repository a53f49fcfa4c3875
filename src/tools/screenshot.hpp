#pragma once
// Screen capture saved as PNG, the region tool, and saving clipboard images.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "os/screen_capture.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// "YYYYMMDD_HHMMSS" of a wall time in local time.
std::string localStamp(std::chrono::system_clock::time_point t);

/// Captures the primary screen and writes "tulvo_screenshot_<stamp>.png" into `folder` (created
/// when needed), else into `fallback`; the capture's error, or "Failed to save screenshot" when
/// neither folder takes the file.
Result<ScreenCapture> captureToFile(os::ScreenCapture& cap, const std::filesystem::path& folder,
                                    const std::filesystem::path& fallback,
                                    const std::string& stamp);

/// Copies an image file into `folder` as "tulvo_<stamp>.png" and answers that file name.
Result<std::string> saveImageCopy(const std::string& source, const std::filesystem::path& folder,
                                  const std::string& stamp);

}  // namespace tulvo
