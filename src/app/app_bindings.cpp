#include "app/app.hpp"
#include "tools/colorpicker.hpp"

namespace tulvo {

template <>
struct ArgCodec<Settings> {
  static Result<Settings> from(const json& j) {
    return settingsFromPage(j);
  }
};
template <>
struct ArgCodec<SettingsChanges> {
  static Result<SettingsChanges> from(const json& j) {
    if (!j.is_object()) return fail("expected an object of settings fields");
    return SettingsChanges{j};
  }
};

// Every method the page may call, by its exact name.
void App::registerMethods() {
  table_.add("Search", {"query"}, this, &App::Search);
  table_.add("Launch", {"item"}, this, &App::Launch);
  table_.add("ShowInExplorer", {"path"}, this, &App::ShowInExplorer);
  table_.add("Refresh", {}, this, &App::Refresh);
  table_.add("SearchFiles", {"query"}, this, &App::SearchFiles);
  table_.add("ReindexFiles", {}, this, &App::ReindexFiles);
  table_.add("GetFileIndexStats", {}, this, &App::GetFileIndexStats);
  table_.add("CompressFile", {"path"}, this, &App::CompressFile);
  table_.add("BlacklistResult", {"path"}, this, &App::BlacklistResult);
  table_.add("ResetBlacklist", {}, this, &App::ResetBlacklist);
  table_.add("IsBlacklisted", {"path"}, this, &App::IsBlacklisted);
  table_.add("AddSearchHistory", {"query"}, this, &App::AddSearchHistory);
  table_.add("GetSearchHistory", {}, this, &App::GetSearchHistory);
  table_.add("GetSearchEngines", {}, this, &App::GetSearchEngines);
  table_.add("ToggleWindow", {}, this, &App::ToggleWindow);
  table_.add("ShowWindow", {}, this, &App::ShowWindow);
  table_.add("HideWindow", {}, this, &App::HideWindow);
  table_.add("Hide", {}, this, &App::Hide);
  table_.add("Quit", {}, this, &App::Quit);
  table_.add("ForceQuit", {}, this, &App::ForceQuit);
  table_.add("GetVersion", {}, this, &App::GetVersion);
  table_.add("GetSettings", {}, this, &App::GetSettings);
  table_.add("SaveSettings", {"settings"}, this, &App::SaveSettings);
  table_.add("UpdateSettings", {"changes"}, this, &App::UpdateSettings);
  table_.add("GetAvailableDrives", {}, this, &App::GetAvailableDrives);
  table_.add("IsOnboardingDone", {}, this, &App::IsOnboardingDone);
  table_.add("CompleteOnboarding", {}, this, &App::CompleteOnboarding);
  table_.add("GetQuickActions", {}, this, &App::GetQuickActions);
  table_.add("AddQuickAction", {"name", "icon", "category", "path", "iconData"}, this, &App::AddQuickAction);
  table_.add("RemoveQuickAction", {"path"}, this, &App::RemoveQuickAction);
  table_.add("ChangeHotkey", {"hotkey"}, this, &App::ChangeHotkey);
  table_.add("ReportFrontendError", {"message", "stack"}, this, &App::ReportFrontendError);
  table_.add("LoadAIChats", {}, this, &App::LoadAIChats);
  table_.add("SaveAIChats", {"jsonText"}, this, &App::SaveAIChats);
  table_.add("GetAIProviders", {}, this, &App::GetAIProviders);
  table_.add("AskAI", {"prompt"}, this, &App::AskAI);
  table_.add("CheckForUpdate", {}, this, &App::CheckForUpdate);
  table_.add("DownloadAndApplyUpdate", {"url", "sha256"}, this, &App::DownloadAndApplyUpdate);
  table_.add("SetOverlayDark", {"dark"}, this, &App::SetOverlayDark);
  table_.add("SetOverlayFontSettings", {"large", "bold"}, this, &App::SetOverlayFontSettings);
  table_.add("GetAppIcon", {"path"}, this, &App::GetAppIcon);
  table_.add("PreloadIcons", {}, this, &App::PreloadIcons);
  table_.add("GetClipboardHistory", {}, this, &App::GetClipboardHistory);
  table_.add("SearchClipboard", {"query", "category"}, this, &App::SearchClipboard);
  table_.add("GetClipCategories", {}, this, &App::GetClipCategories);
  table_.add("FilterClipByCategory", {"category"}, this, &App::FilterClipByCategory);
  table_.add("GetClipFileSize", {"id"}, this, &App::GetClipFileSize);
  table_.add("GetClipImage", {"id"}, this, &App::GetClipImage);
  table_.add("GetClipImagePath", {"id"}, this, &App::GetClipImagePath);
  table_.add("ClearClipboardHistory", {}, this, &App::ClearClipboardHistory);
  table_.add("DeleteClipboardEntry", {"id"}, this, &App::DeleteClipboardEntry);
  table_.add("PasteClipboardEntry", {"content"}, this, &App::PasteClipboardEntry);
  table_.add("PasteClipboardImage", {"base64Png"}, this, &App::PasteClipboardImage);
  table_.add("PinClipboardEntry", {"text"}, this, &App::PinClipboardEntry);
  table_.add("GetClipboardPins", {}, this, &App::GetClipboardPins);
  table_.add("GetNotes", {}, this, &App::GetNotes);
  table_.add("CreateNote", {"content"}, this, &App::CreateNote);
  table_.add("UpdateNote", {"id", "content"}, this, &App::UpdateNote);
  table_.add("DeleteNote", {"id"}, this, &App::DeleteNote);
  table_.add("TogglePinNote", {"id"}, this, &App::TogglePinNote);
  table_.add("StartTimer", {"seconds", "label"}, this, &App::StartTimer);
  table_.add("GetTimers", {}, this, &App::GetTimers);
  table_.add("CancelTimer", {"id"}, this, &App::CancelTimer);
  table_.add("ClearDoneTimers", {}, this, &App::ClearDoneTimers);
  table_.add("AddReminder", {"seconds", "label"}, this, &App::AddReminder);
  table_.add("GetReminders", {}, this, &App::GetReminders);
  table_.add("CancelReminder", {"id"}, this, &App::CancelReminder);
  table_.add("GeneratePass", {"length", "symbols"}, this, &App::GeneratePass);
  table_.add("PasswordStrength", {"password"}, this, &App::PasswordStrength);
  table_.add("VaultExists", {}, this, &App::VaultExists);
  table_.add("CreateVault", {"master"}, this, &App::CreateVault);
  table_.add("UnlockVault", {"master"}, this, &App::UnlockVault);
  table_.add("LockVault", {}, this, &App::LockVault);
  table_.add("IsVaultUnlocked", {}, this, &App::IsVaultUnlocked);
  table_.add("GetVaultEntries", {}, this, &App::GetVaultEntries);
  table_.add("GetVaultPassword", {"id"}, this, &App::GetVaultPassword);
  table_.add("AddVaultEntry", {"title", "username", "password", "url", "notes"}, this, &App::AddVaultEntry);
  table_.add("UpdateVaultEntry", {"id", "title", "username", "password", "url", "notes"}, this, &App::UpdateVaultEntry);
  table_.add("DeleteVaultEntry", {"id"}, this, &App::DeleteVaultEntry);
  table_.add("SearchVault", {"query"}, this, &App::SearchVault);
  table_.add("GetAllEmojis", {}, this, &App::GetAllEmojis);
  table_.add("SearchEmojis", {"query"}, this, &App::SearchEmojis);
  table_.add("GetAllUnicode", {}, this, &App::GetAllUnicode);
  table_.add("SearchUnicodeChars", {"query"}, this, &App::SearchUnicodeChars);
  table_.add("SearchGiphy", {"query"}, this, &App::SearchGiphy);
  table_.add("GetColorFormats", {"color"}, this, &App::GetColorFormats);
  table_.add("PickScreenColor", {}, this, &App::PickScreenColor);
  table_.add("FetchWeather", {"place"}, this, &App::FetchWeather);
  table_.add("GetNetworkInfo", {}, this, &App::GetNetworkInfo);
  table_.add("GetNetworkItems", {}, this, &App::GetNetworkItems);
  table_.add("RunSpeedTest", {}, this, &App::RunSpeedTest);
  table_.add("GetSpeedTestItems", {}, this, &App::GetSpeedTestItems);
  table_.add("GetSystemInfoData", {}, this, &App::GetSystemInfoData);
  table_.add("GetSysInfoItems", {}, this, &App::GetSysInfoItems);
  table_.add("GetProcesses", {}, this, &App::GetProcesses);
  table_.add("KillProcess", {"pid"}, this, &App::KillProcess);
  table_.add("GetActiveWindows", {}, this, &App::GetActiveWindows);
  table_.add("FocusWindow", {"hwnd"}, this, &App::FocusWindow);
  table_.add("MoveWindow", {"hwnd", "x", "y", "width", "height"}, this, &App::MoveWindow);
  table_.add("SnapWindow", {"hwnd", "position"}, this, &App::SnapWindow);
  table_.add("SnapForegroundWindow", {"position"}, this, &App::SnapForegroundWindow);
  table_.add("GetMonitors", {}, this, &App::GetMonitors);
  table_.add("SetBrightness", {"index", "level"}, this, &App::SetBrightness);
  table_.add("CaptureScreen", {}, this, &App::CaptureScreen);
  table_.add("CaptureSnip", {}, this, &App::CaptureSnip);
  table_.add("SaveImageToDesktop", {"path"}, this, &App::SaveImageToDesktop);
  table_.add("SaveImageAs", {"path"}, this, &App::SaveImageAs);
  table_.add("GetAuthState", {}, this, &App::GetAuthState);
  table_.add("SignIn", {}, this, &App::SignIn);
  table_.add("SignOut", {}, this, &App::SignOut);
  table_.add("HandleDeepLink", {"url"}, this, &App::HandleDeepLink);
  table_.add("StartDeepLinkPoller", {}, this, &App::StartDeepLinkPoller);
  table_.add("GetPlugins", {}, this, &App::GetPlugins);
  table_.add("ReloadPlugins", {}, this, &App::ReloadPlugins);
  table_.add("RunPlugin", {"keyword", "query"}, this, &App::RunPlugin);
  table_.add("OpenPluginsFolder", {}, this, &App::OpenPluginsFolder);
  table_.add("GetJSPlugins", {}, this, &App::GetJSPlugins);
  table_.add("LoadPluginJS", {"id"}, this, &App::LoadPluginJS);
  table_.add("LoadPluginView", {"id"}, this, &App::LoadPluginView);
  table_.add("PluginReadFile", {"id", "name"}, this, &App::PluginReadFile);
  table_.add("PluginWriteFile", {"id", "name", "content"}, this, &App::PluginWriteFile);
  table_.add("PluginNotify", {"title", "message"}, this, &App::PluginNotify);
  table_.add("PluginFetch", {"url"}, this, &App::PluginFetch);
}

}  // namespace tulvo
