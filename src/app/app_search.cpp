// Search and launch: the dispatcher, catalogue, history, blacklist and icons.
#include "app/app.hpp"

namespace tulvo {

void App::startSearchEngines() {}

std::vector<Item> App::Search(std::string) { return {}; }
Status App::Launch(Item) { return fail("launching is not available yet"); }
void App::ShowInExplorer(std::string) {}
int App::Refresh() {
  auto fresh = std::make_shared<const std::vector<Item>>();
  std::unique_lock lk(appCacheMu_);
  appCache_ = fresh;
  return int(appCache_->size());
}
void App::BlacklistResult(std::string) {}
void App::ResetBlacklist() {}
bool App::IsBlacklisted(std::string) { return false; }
void App::AddSearchHistory(std::string) {}
std::vector<std::string> App::GetSearchHistory() { return {}; }
json App::GetSearchEngines() { return json::array(); }
std::string App::GetAppIcon(std::string) { return ""; }
void App::PreloadIcons() {}

}  // namespace tulvo
