// Clipboard history.
#include "app/app.hpp"

namespace tulvo {

void App::stopClipboard() {}
void App::startClipboard() {}
void App::limitClipboardHistory() {}

json App::GetClipboardHistory() { return json::array(); }
json App::SearchClipboard(std::string, std::string) { return json::array(); }
std::map<std::string, int> App::GetClipCategories() { return {}; }
json App::FilterClipByCategory(std::string) { return json::array(); }
int64_t App::GetClipFileSize(std::string) { return 0; }
std::string App::GetClipImage(std::string) { return ""; }
std::string App::GetClipImagePath(std::string) { return ""; }
void App::ClearClipboardHistory() {}
void App::DeleteClipboardEntry(std::string) {}
Status App::PasteClipboardEntry(std::string) { return fail("clipboard unavailable"); }
Status App::PasteClipboardImage(std::string) { return fail("clipboard unavailable"); }
void App::PinClipboardEntry(std::string) {}
std::vector<Item> App::GetClipboardPins() { return {}; }

}  // namespace tulvo
