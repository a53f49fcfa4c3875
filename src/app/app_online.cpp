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
std::vector<AIProvider> App::GetAIProviders() { return {}; }
Result<std::string> App::AskAI(std::string) { return fail("AI is not available"); }
Result<std::variant<UpdateAvailable, UpToDate>> App::CheckForUpdate() { return fail("no update service configured"); }
Status App::DownloadAndApplyUpdate(std::string, std::string) {
  return fail("no update service configured");
}
std::optional<NetworkInfo> App::GetNetworkInfo() { return std::nullopt; }
std::vector<Item> App::GetNetworkItems() { return {}; }
std::optional<SpeedTestResult> App::RunSpeedTest() { return std::nullopt; }
std::vector<Item> App::GetSpeedTestItems() { return {}; }
std::optional<SysInfoResult> App::GetSystemInfoData() { return std::nullopt; }
std::vector<Item> App::GetSysInfoItems() { return {}; }
std::vector<ProcessInfo> App::GetProcesses() { return {}; }
Status App::KillProcess(int) { return fail("process tools unavailable"); }
std::vector<WindowInfo> App::GetActiveWindows() { return {}; }
void App::FocusWindow(int64_t) {}
Status App::MoveWindow(int64_t, int, int, int, int) { return fail("window tools unavailable"); }
Status App::SnapWindow(int64_t, std::string) { return fail("window tools unavailable"); }
Status App::SnapForegroundWindow(std::string) { return fail("window tools unavailable"); }
std::vector<MonitorInfo> App::GetMonitors() { return {}; }
bool App::SetBrightness(int, int) { return false; }
std::optional<std::variant<ScreenCapture, Failure>> App::CaptureScreen() {
  return std::nullopt;
}
Status App::CaptureSnip() { return fail("screen capture unavailable"); }
Result<std::string> App::SaveImageToDesktop(std::string) { return fail("image saving unavailable"); }
Result<std::string> App::SaveImageAs(std::string) { return fail("image saving unavailable"); }
std::optional<AuthState> App::GetAuthState() { return std::nullopt; }
void App::SignIn() {}
void App::SignOut() {}
void App::HandleDeepLink(std::string) {}
void App::StartDeepLinkPoller() {}
std::vector<PluginManifest> App::GetPlugins() { return {}; }
int App::ReloadPlugins() { return 0; }
std::string App::RunPlugin(std::string, std::string) { return ""; }
void App::OpenPluginsFolder() {}
std::vector<JSPluginManifest> App::GetJSPlugins() { return {}; }
std::string App::LoadPluginJS(std::string) { return ""; }
std::string App::LoadPluginView(std::string) { return ""; }
std::string App::PluginReadFile(std::string, std::string) { return ""; }
bool App::PluginWriteFile(std::string, std::string, std::string) { return false; }
void App::PluginNotify(std::string, std::string) {}
std::string App::PluginFetch(std::string) { return ""; }

}  // namespace tulvo
