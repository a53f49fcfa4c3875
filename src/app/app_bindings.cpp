#include "app/app.hpp"
#include "tools/colorpicker.hpp"

namespace tulvo {

// The decoding is left to settingsFromPage, whose Result is passed on unchanged, so its error text
// is what the caller of from receives.
template <>
struct ArgCodec<Settings> {
  static Result<Settings> from(const json& j) { return settingsFromPage(j); }
};
// Keeps the argument as raw JSON instead of filling a Settings, so fields the page left out remain
// distinguishable from fields it set to a default. Only the outer shape is checked here; field
// names and value types pass through unexamined.
template <>
struct ArgCodec<SettingsChanges> {
  static Result<SettingsChanges> from(const json& j) {
    // null, arrays, strings and numbers are refused, since they have no named fields. An empty
    // object passes and stands for no changes.
    if (!j.is_object()) return fail("expected an object of settings fields");
    return SettingsChanges{j};
  }
};

// Every method the page may call, by its exact name.
// A flat table, one line per bound method: its length is the number of methods.
// NOLINTNEXTLINE(readability-function-size)
void App::registerMethods() {
  table_.add("Search", {"query", "lang?"}, this, &App::search);
  table_.add("Launch", {"item"}, this, &App::launch);
  table_.add("ShowInExplorer", {"path"}, this, &App::showInExplorer);
  table_.add("Refresh", {}, this, &App::refresh);
  table_.add("SearchFiles", {"query"}, this, &App::searchFiles);
  table_.add("ReindexFiles", {}, this, &App::reindexFiles);
  table_.add("GetFileIndexStats", {}, this, &App::getFileIndexStats);
  table_.add("CompressFile", {"path"}, this, &App::compressFile);
  table_.add("BlacklistResult", {"path"}, this, &App::blacklistResult);
  table_.add("ResetBlacklist", {}, this, &App::resetBlacklist);
  table_.add("IsBlacklisted", {"path"}, this, &App::isBlacklisted);
  table_.add("AddSearchHistory", {"query"}, this, &App::addSearchHistory);
  table_.add("GetSearchHistory", {}, this, &App::getSearchHistory);
  table_.add("GetSearchEngines", {}, this, &App::getSearchEngines);
  table_.add("ToggleWindow", {}, this, &App::toggleWindow);
  table_.add("ShowWindow", {}, this, &App::showWindow);
  table_.add("HideWindow", {}, this, &App::hideWindow);
  table_.add("Hide", {}, this, &App::hide);
  table_.add("Quit", {}, this, &App::quit);
  table_.add("ForceQuit", {}, this, &App::forceQuit);
  table_.add("GetVersion", {}, this, &App::getVersion);
  table_.add("GetSettings", {}, this, &App::getSettings);
  table_.add("SaveSettings", {"settings"}, this, &App::saveSettings);
  table_.add("UpdateSettings", {"changes"}, this, &App::updateSettings);
  table_.add("GetAvailableDrives", {}, this, &App::getAvailableDrives);
  table_.add("IsOnboardingDone", {}, this, &App::isOnboardingDone);
  table_.add("CompleteOnboarding", {}, this, &App::completeOnboarding);
  table_.add("GetQuickActions", {}, this, &App::getQuickActions);
  table_.add("AddQuickAction", {"name", "icon", "category", "path", "iconData"}, this,
             &App::addQuickAction);
  table_.add("RemoveQuickAction", {"path"}, this, &App::removeQuickAction);
  table_.add("ChangeHotkey", {"hotkey"}, this, &App::changeHotkey);
  table_.add("ReportFrontendError", {"message", "stack"}, this, &App::reportFrontendError);
  table_.add("LoadAIChats", {}, this, &App::loadAIChats);
  table_.add("SaveAIChats", {"jsonText"}, this, &App::saveAIChats);
  table_.add("GetAIProviders", {}, this, &App::getAIProviders);
  table_.add("AskAI", {"prompt"}, this, &App::askAI);
  table_.add("AskAIStream", {"prompt"}, this, &App::askAIStream);
  table_.add("ReadAIStream", {"id", "from"}, this, &App::readAIStream);
  table_.add("CancelAIStream", {"id"}, this, &App::cancelAIStream);
  table_.add("GetAIRoute", {}, this, &App::getAIRoute);
  table_.add("CheckForUpdate", {}, this, &App::checkForUpdate);
  table_.add("DownloadAndApplyUpdate", {"url", "sha256"}, this, &App::downloadAndApplyUpdate);
  table_.add("SetOverlayDark", {"dark"}, this, &App::setOverlayDark);
  table_.add("SetOverlayFontSettings", {"large", "bold"}, this, &App::setOverlayFontSettings);
  table_.add("GetAppIcon", {"path"}, this, &App::getAppIcon);
  table_.add("PreloadIcons", {}, this, &App::preloadIcons);
  table_.add("GetClipboardHistory", {}, this, &App::getClipboardHistory);
  table_.add("SearchClipboard", {"query", "category"}, this, &App::searchClipboard);
  table_.add("GetClipCategories", {}, this, &App::getClipCategories);
  table_.add("FilterClipByCategory", {"category"}, this, &App::filterClipByCategory);
  table_.add("GetClipFileSize", {"id"}, this, &App::getClipFileSize);
  table_.add("GetClipImage", {"id"}, this, &App::getClipImage);
  table_.add("GetClipImagePath", {"id"}, this, &App::getClipImagePath);
  table_.add("ClearClipboardHistory", {}, this, &App::clearClipboardHistory);
  table_.add("DeleteClipboardEntry", {"id"}, this, &App::deleteClipboardEntry);
  table_.add("PasteClipboardEntry", {"content"}, this, &App::pasteClipboardEntry);
  table_.add("PasteClipboardImage", {"base64Png"}, this, &App::pasteClipboardImage);
  table_.add("PinClipboardEntry", {"text"}, this, &App::pinClipboardEntry);
  table_.add("GetClipboardPins", {}, this, &App::getClipboardPins);
  table_.add("GetNotes", {}, this, &App::getNotes);
  table_.add("CreateNote", {"content"}, this, &App::createNote);
  table_.add("UpdateNote", {"id", "content"}, this, &App::updateNote);
  table_.add("DeleteNote", {"id"}, this, &App::deleteNote);
  table_.add("TogglePinNote", {"id"}, this, &App::togglePinNote);
  table_.add("GetSnippets", {}, this, &App::getSnippets);
  table_.add("SearchSnippets", {"query"}, this, &App::searchSnippets);
  table_.add("CreateSnippet", {"name", "content", "keyword"}, this, &App::createSnippet);
  table_.add("UpdateSnippet", {"id", "name", "content", "keyword"}, this, &App::updateSnippet);
  table_.add("DeleteSnippet", {"id"}, this, &App::deleteSnippet);
  table_.add("StartTimer", {"seconds", "label"}, this, &App::startTimer);
  table_.add("GetTimers", {}, this, &App::getTimers);
  table_.add("CancelTimer", {"id"}, this, &App::cancelTimer);
  table_.add("ClearDoneTimers", {}, this, &App::clearDoneTimers);
  table_.add("AddReminder", {"seconds", "label"}, this, &App::addReminder);
  table_.add("GetReminders", {}, this, &App::getReminders);
  table_.add("CancelReminder", {"id"}, this, &App::cancelReminder);
  table_.add("GeneratePass", {"length", "symbols"}, this, &App::generatePass);
  table_.add("PasswordStrength", {"password"}, this, &App::passwordStrength);
  table_.add("VaultExists", {}, this, &App::vaultExists);
  table_.add("CreateVault", {"master"}, this, &App::createVault);
  table_.add("UnlockVault", {"master"}, this, &App::unlockVault);
  table_.add("LockVault", {}, this, &App::lockVault);
  table_.add("IsVaultUnlocked", {}, this, &App::isVaultUnlocked);
  table_.add("GetVaultEntries", {}, this, &App::getVaultEntries);
  table_.add("GetVaultPassword", {"id"}, this, &App::getVaultPassword);
  table_.add("AddVaultEntry", {"title", "username", "password", "url", "notes"}, this,
             &App::addVaultEntry);
  table_.add("UpdateVaultEntry", {"id", "title", "username", "password", "url", "notes"}, this,
             &App::updateVaultEntry);
  table_.add("DeleteVaultEntry", {"id"}, this, &App::deleteVaultEntry);
  table_.add("SearchVault", {"query"}, this, &App::searchVault);
  table_.add("GetAllEmojis", {}, this, &App::getAllEmojis);
  table_.add("SearchEmojis", {"query"}, this, &App::searchEmojis);
  table_.add("GetAllUnicode", {}, this, &App::getAllUnicode);
  table_.add("SearchUnicodeChars", {"query"}, this, &App::searchUnicodeChars);
  table_.add("SearchGiphy", {"query"}, this, &App::searchGiphy);
  table_.add("GetColorFormats", {"color"}, this, &App::getColorFormats);
  table_.add("PickScreenColor", {}, this, &App::pickScreenColor);
  table_.add("FetchWeather", {"place"}, this, &App::fetchWeather);
  table_.add("GetNetworkInfo", {}, this, &App::getNetworkInfo);
  table_.add("GetNetworkItems", {}, this, &App::getNetworkItems);
  table_.add("RunSpeedTest", {}, this, &App::runSpeedTest);
  table_.add("GetSpeedTestItems", {}, this, &App::getSpeedTestItems);
  table_.add("GetSystemInfoData", {}, this, &App::getSystemInfoData);
  table_.add("GetSysInfoItems", {}, this, &App::getSysInfoItems);
  table_.add("GetProcesses", {}, this, &App::getProcesses);
  table_.add("KillProcess", {"pid"}, this, &App::killProcess);
  table_.add("GetActiveWindows", {}, this, &App::getActiveWindows);
  table_.add("FocusWindow", {"hwnd"}, this, &App::focusWindow);
  table_.add("MoveWindow", {"hwnd", "x", "y", "width", "height"}, this, &App::moveWindow);
  table_.add("SnapWindow", {"hwnd", "position"}, this, &App::snapWindow);
  table_.add("SnapForegroundWindow", {"position"}, this, &App::snapForegroundWindow);
  table_.add("GetMonitors", {}, this, &App::getMonitors);
  table_.add("SetBrightness", {"index", "level"}, this, &App::setBrightness);
  table_.add("CaptureScreen", {}, this, &App::captureScreen);
  table_.add("CaptureSnip", {}, this, &App::captureSnip);
  table_.add("SaveImageToDesktop", {"id"}, this, &App::saveImageToDesktop);
  table_.add("SaveImageAs", {"id"}, this, &App::saveImageAs);
  table_.add("GetAuthState", {}, this, &App::getAuthState);
  table_.add("SignIn", {}, this, &App::signIn);
  table_.add("SignOut", {}, this, &App::signOut);
  table_.add("HandleDeepLink", {"url"}, this, &App::handleDeepLink);
  table_.add("GetSignInConfirmation", {}, this, &App::getSignInConfirmation);
  table_.add("ConfirmSignIn", {"accept"}, this, &App::confirmSignIn);
  table_.add("StartDeepLinkPoller", {}, this, &App::startDeepLinkPoller);
  table_.add("GetPlugins", {}, this, &App::getPlugins);
  table_.add("ReloadPlugins", {}, this, &App::reloadPlugins);
  table_.add("RunPlugin", {"keyword", "query"}, this, &App::runPlugin);
  table_.add("OpenPluginsFolder", {}, this, &App::openPluginsFolder);
  table_.add("GetJSPlugins", {}, this, &App::getJSPlugins);
  table_.add("LoadPluginJS", {"id"}, this, &App::loadPluginJS);
  table_.add("LoadPluginView", {"id"}, this, &App::loadPluginView);
  table_.add("PluginReadFile", {"id", "name"}, this, &App::pluginReadFile);
  table_.add("PluginWriteFile", {"id", "name", "content"}, this, &App::pluginWriteFile);
  table_.add("PluginNotify", {"title", "message"}, this, &App::pluginNotify);
  table_.add("PluginFetch", {"url"}, this, &App::pluginFetch);
}

}  // namespace tulvo
