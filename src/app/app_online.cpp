// Online services, system tools and plugins. Not built yet (the stored AI chats aside): each
// answers its empty value.
#include "app/app.hpp"
#include "core/fileutil.hpp"

namespace tulvo {

void App::loadPlugins() {}

std::string App::LoadAIChats() {
  auto text = readFile(dataDir() / "ai_chats.json");
  return text ? *text : std::string("[]");
}

// The page's chats as one opaque text; a failed write is the page's error, so it can keep the
// change and say it was not saved.
Status App::SaveAIChats(std::string jsonText) { return atomicWriteFile(dataDir() / "ai_chats.json", jsonText, 0600); }
json App::GetAIProviders() { return json::array(); }
Result<std::string> App::AskAI(std::string) { return fail("AI is not available"); }
Result<json> App::CheckForUpdate() { return fail("no update service configured"); }
Status App::DownloadAndApplyUpdate(std::string, std::string) {
  return fail("no update service configured");
}
json App::GetNetworkInfo() { return nullptr; }
std::vector<Item> App::GetNetworkItems() { return {}; }
json App::RunSpeedTest() { return nullptr; }
std::vector<Item> App::GetSpeedTestItems() { return {}; }
json App::GetSystemInfoData() { return nullptr; }
std::vector<Item> App::GetSysInfoItems() { return {}; }
json App::GetProcesses() { return json::array(); }
Status App::KillProcess(int) { return fail("process tools unavailable"); }
json App::GetActiveWindows() { return json::array(); }
void App::FocusWindow(int64_t) {}
Status App::MoveWindow(int64_t, int, int, int, int) { return fail("window tools unavailable"); }
Status App::SnapWindow(int64_t, std::string) { return fail("window tools unavailable"); }
Status App::SnapForegroundWindow(std::string) { return fail("window tools unavailable"); }
json App::GetMonitors() { return json::array(); }
bool App::SetBrightness(int, int) { return false; }
json App::CaptureScreen() { return nullptr; }
Status App::CaptureSnip() { return fail("screen capture unavailable"); }
Result<std::string> App::SaveImageToDesktop(std::string) { return fail("image saving unavailable"); }
Result<std::string> App::SaveImageAs(std::string) { return fail("image saving unavailable"); }
json App::GetAuthState() { return nullptr; }
void App::SignIn() {}
void App::SignOut() {}
void App::HandleDeepLink(std::string) {}
void App::StartDeepLinkPoller() {}
json App::GetPlugins() { return json::array(); }
int App::ReloadPlugins() { return 0; }
std::string App::RunPlugin(std::string, std::string) { return ""; }
void App::OpenPluginsFolder() {}
json App::GetJSPlugins() { return json::array(); }
std::string App::LoadPluginJS(std::string) { return ""; }
std::string App::LoadPluginView(std::string) { return ""; }
std::string App::PluginReadFile(std::string, std::string) { return ""; }
bool App::PluginWriteFile(std::string, std::string, std::string) { return false; }
void App::PluginNotify(std::string, std::string) {}
std::string App::PluginFetch(std::string) { return ""; }

}  // namespace tulvo
