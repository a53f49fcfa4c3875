#include "os/fake/fake_apps.hpp"

namespace tulvo::os::fake {

std::vector<AppCandidate> FakeAppSources::shortcuts() {
  std::lock_guard lk(mu_);
  return shortcuts_;
}
std::vector<AppCandidate> FakeAppSources::appList() {
  std::lock_guard lk(mu_);
  return appList_;
}
std::vector<AppCandidate> FakeAppSources::programs() {
  std::lock_guard lk(mu_);
  return programs_;
}
Status FakeAppSources::openApp(const std::string& appId) {
  std::lock_guard lk(mu_);
  opened_.push_back(appId);
  for (const auto& a : appList_)
    if (a.path == "shell:AppsFolder\\" + appId) return ok();
  return fail("no such app: " + appId);
}
std::vector<std::string> FakeAppSources::opened() const {
  std::lock_guard lk(mu_);
  return opened_;
}
void FakeAppSources::set(std::vector<AppCandidate> shortcuts, std::vector<AppCandidate> appList,
                         std::vector<AppCandidate> programs) {
  std::lock_guard lk(mu_);
  shortcuts_ = std::move(shortcuts);
  appList_ = std::move(appList);
  programs_ = std::move(programs);
}

std::optional<IconBitmap> FakeIcons::extract(const std::string& path, IconExtractor how) {
  std::lock_guard lk(mu_);
  requests_.push_back(std::to_string(int(how)) + ":" + path);
  auto it = bitmaps_.find({path, int(how)});
  if (it == bitmaps_.end()) return std::nullopt;
  return it->second;
}
std::string FakeIcons::themeIconPng(const std::string& path) {
  std::lock_guard lk(mu_);
  requests_.push_back("theme:" + path);
  auto it = theme_.find(path);
  return it == theme_.end() ? "" : it->second;
}
void FakeIcons::setBitmap(const std::string& path, IconExtractor how, IconBitmap bmp) {
  std::lock_guard lk(mu_);
  bitmaps_[{path, int(how)}] = std::move(bmp);
}
void FakeIcons::setThemePng(const std::string& path, std::string png) {
  std::lock_guard lk(mu_);
  theme_[path] = std::move(png);
}
std::vector<std::string> FakeIcons::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

}  // namespace tulvo::os::fake
