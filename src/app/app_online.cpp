// Online services and plugins. Not built yet (the stored AI chats aside): each answers its
// empty value.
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
