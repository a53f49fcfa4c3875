// Online services and plugins. Not built yet (the stored AI chats aside): each answers its
// empty value.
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
