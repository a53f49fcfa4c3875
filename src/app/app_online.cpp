// Online services, system tools and plugins. Not built yet (the stored AI chats aside): each
// answers its empty value.
#include "app/app.hpp"
#include "core/fileutil.hpp"

namespace tulvo {

void App::loadPlugins() {}

std::string App::loadAIChats() {
  auto text = readFile(dataDir() / "ai_chats.json");
  return text ? *text : std::string("[]");
}

// The page's chats as one opaque text; a failed write is the page's error, so it can keep the
// change and say it was not saved.
Status App::saveAIChats(std::string jsonText) { return atomicWriteFile(dataDir() / "ai_chats.json", jsonText, 0600); }
std::vector<AIProvider> App::getAIProviders() { return {}; }
Result<std::string> App::askAI(std::string) { return fail("AI is not available"); }
Result<std::variant<UpdateAvailable, UpToDate>> App::checkForUpdate() { return fail("no update service configured"); }
Status App::downloadAndApplyUpdate(std::string, std::string) {
  return fail("no update service configured");
}
std::optional<NetworkInfo> App::getNetworkInfo() { return std::nullopt; }
std::vector<Item> App::getNetworkItems() { return {}; }
std::optional<SpeedTestResult> App::runSpeedTest() { return std::nullopt; }
std::vector<Item> App::getSpeedTestItems() { return {}; }
std::optional<SysInfoResult> App::getSystemInfoData() { return std::nullopt; }
std::vector<Item> App::getSysInfoItems() { return {}; }
std::vector<ProcessInfo> App::getProcesses() { return {}; }
Status App::killProcess(int) { return fail("process tools unavailable"); }
std::vector<WindowInfo> App::getActiveWindows() { return {}; }
void App::focusWindow(int64_t) {}
Status App::moveWindow(int64_t, int, int, int, int) { return fail("window tools unavailable"); }
Status App::snapWindow(int64_t, std::string) { return fail("window tools unavailable"); }
Status App::snapForegroundWindow(std::string) { return fail("window tools unavailable"); }
std::vector<MonitorInfo> App::getMonitors() { return {}; }
bool App::setBrightness(int, int) { return false; }
std::optional<std::variant<ScreenCapture, Failure>> App::captureScreen() {
  return std::nullopt;
}
Status App::captureSnip() { return fail("screen capture unavailable"); }
Result<std::string> App::saveImageToDesktop(std::string) { return fail("image saving unavailable"); }
Result<std::string> App::saveImageAs(std::string) { return fail("image saving unavailable"); }
std::optional<AuthState> App::getAuthState() { return std::nullopt; }
void App::signIn() {}
void App::signOut() {}
void App::handleDeepLink(std::string) {}
void App::startDeepLinkPoller() {}
std::vector<PluginManifest> App::getPlugins() { return {}; }
int App::reloadPlugins() { return 0; }
std::string App::runPlugin(std::string, std::string) { return ""; }
void App::openPluginsFolder() {}
std::vector<JSPluginManifest> App::getJSPlugins() { return {}; }
std::string App::loadPluginJS(std::string) { return ""; }
std::string App::loadPluginView(std::string) { return ""; }
std::string App::pluginReadFile(std::string, std::string) { return ""; }
bool App::pluginWriteFile(std::string, std::string, std::string) { return false; }
void App::pluginNotify(std::string, std::string) {}
std::string App::pluginFetch(std::string) { return ""; }

}  // namespace tulvo
