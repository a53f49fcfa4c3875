#pragma once
// Program sources and icons from in-memory lists, for tests.
#include <map>
#include <mutex>

#include "os/apps.hpp"
#include "os/icons.hpp"

namespace tulvo::os::fake {

class FakeAppSources final : public AppSources {
 public:
  std::vector<AppCandidate> shortcuts() override;
  std::vector<AppCandidate> appList() override;
  std::vector<AppCandidate> programs() override;
  /// Opens an AppID of the list; any other answers "no such app: <id>". Recorded.
  Status openApp(const std::string& appId) override;
  std::vector<std::string> opened() const;
  void set(std::vector<AppCandidate> shortcuts, std::vector<AppCandidate> appList = {},
           std::vector<AppCandidate> programs = {});

 private:
  mutable std::mutex mu_;
  std::vector<AppCandidate> shortcuts_, appList_, programs_;
  std::vector<std::string> opened_;
};

/// Icons keyed by (path, extractor) and theme PNGs keyed by path; counts every request.
class FakeIcons final : public Icons {
 public:
  std::optional<IconBitmap> extract(const std::string& path, IconExtractor how) override;
  std::string themeIconPng(const std::string& path) override;
  void setBitmap(const std::string& path, IconExtractor how, IconBitmap bmp);
  void setThemePng(const std::string& path, std::string png);
  /// Every extract/themeIconPng request, as "<how>:<path>" (how 0-2, or "theme").
  std::vector<std::string> requests() const;

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::string, int>, IconBitmap> bitmaps_;
  std::map<std::string, std::string> theme_;
  std::vector<std::string> requests_;
};

}  // namespace tulvo::os::fake
