// Online services and plugins. Not built yet: each answers its empty value.
#include "app/app.hpp"

namespace tulvo {

void App::loadPlugins() {}

std::string App::LoadAIChats() { return ""; }
void App::SaveAIChats(std::string) {}
json App::GetAIProviders() { return json::array(); }
Result<std::string> App::AskAI(std::string) { return fail("AI is not available"); }
Result<json> App::CheckForUpdate() { return fail("no update service configured"); }
Status App::DownloadAndApplyUpdate(std::string, std::string) {
  return fail("no update service configured");
}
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
