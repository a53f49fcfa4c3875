#include "app/app.hpp"

#include <cstdio>
#include <stdexcept>

#include "app/logger.hpp"
#include "app/version.hpp"
#include "core/strutil.hpp"

namespace tulvo {

App::App(std::shared_ptr<os::Os> os, std::shared_ptr<Clock> clock, Settings settings,
         AppOptions opts)
    : os_(std::move(os)), clock_(std::move(clock)), opts_(std::move(opts)),
      store_(opts_.dataDir, *os_->drives, *os_->secrets), settings_(std::move(settings)) {
  pendingLinks_ = opts_.deepLinks;
  reporter_ = std::make_unique<ErrorReporter>(
      os_->http, [this] { return serviceUrl(settingsCopy()); },
      [] { return std::string(); /* no account state yet */ });
  onExit_ = [](int code) { std::exit(code); };
  registerMethods();
}

App::~App() { background_.drain(); }

void App::setExitHandler(std::function<void(int)> onExit) { onExit_ = std::move(onExit); }

Settings App::settingsCopy() const {
  std::shared_lock lk(settingsMu_);
  return settings_;
}

void App::saveSettingsInBackground() {
  Settings copy = settingsCopy();
  background_.submit([this, copy = std::move(copy)] { (void)store_.save(copy); });
}

// ---------------------------------------------------------------- lifecycle

void App::faultPoint(int step) {
  if (faultStep_ == step) throw std::runtime_error("injected fault in step " + std::to_string(step));
}

void App::startup(Shell* ctx) {
  try {
    ctx_ = ctx;
    startupSteps();
  } catch (const std::exception& e) {
    writeLog(kError, "PANIC in startup: %s", e.what());
    std::fprintf(stderr, "Tulvo: recovered from panic in startup: %s\n", e.what());
  } catch (...) {
    writeLog(kError, "PANIC in startup: %s", "unknown fault");
    std::fprintf(stderr, "Tulvo: recovered from panic in startup: %s\n", "unknown fault");
  }
}

void App::startupSteps() {
  faultPoint(2);
  initLogger(opts_.dataDir, *clock_);

  faultPoint(3);
  for (const auto& link : pendingLinks_) HandleDeepLink(link);
  pendingLinks_.clear();
  StartDeepLinkPoller();

  faultPoint(4);
  {
    auto stop = MeasureTime("app-scan");
    int n = Refresh();
    stop();
    writeLog(kInfo, "Scanned %d apps", n);
  }

  faultPoint(5);
  {
    bool startHidden = settingsCopy().startOnLogin;
    std::lock_guard lk(visMu_);
    visible_ = !startHidden;
  }

  // Steps 6-13 create the managers of the personal-data, plugin, file and search modules.
  for (int step = 6; step <= 13; ++step) faultPoint(step);

  faultPoint(14);
  {
    Settings s = settingsCopy();
    if (s.startOnLogin) (void)os_->autostart->enable(opts_.exePath);
    else (void)os_->autostart->disable();
  }

  // Steps 15-17: overlay look, hot key, tray (desktop shell).
  for (int step = 15; step <= 17; ++step) faultPoint(step);

  faultPoint(18);
  {
    std::shared_lock lk(appCacheMu_);
    std::fprintf(stdout, "Tulvo: scanned %zu items\n", appCache_->size());
    std::fflush(stdout);
  }
  faultPoint(19);
  PreloadIcons();
}

void App::domReady(Shell* ctx) {
  if (!ctx_) ctx_ = ctx;
  if (settingsCopy().startOnLogin) HideWindow();
}

bool App::visible() const {
  std::lock_guard lk(visMu_);
  return visible_;
}

// ---------------------------------------------------------------- window

void App::ShowWindow() {
  {
    std::lock_guard lk(visMu_);
    visible_ = true;
  }
  if (Shell* s = ctx_) {
    s->showWindow();
    s->setAlwaysOnTop(true);
  }
}

void App::HideWindow() {
  {
    std::lock_guard lk(visMu_);
    visible_ = false;
  }
  if (Shell* s = ctx_) s->hideWindow();
}

void App::ToggleWindow() {
  bool was;
  {
    std::lock_guard lk(visMu_);
    was = visible_;
  }
  if (was) HideWindow();
  else ShowWindow();
}

void App::Hide() { HideWindow(); }
void App::Quit() { HideWindow(); }

void App::ForceQuit() {
  std::call_once(quitOnce_, [this] {
    (void)store_.save(settingsCopy());
    closeLogger();
    // Stop signals of the clipboard monitor, file index, timer and reminder loops go here
    // as those managers exist; then the tray icon is removed.
    if (Shell* s = ctx_) s->quit();
    background_.drain();
    onExit_(0);
  });
}

// ---------------------------------------------------------------- settings and shell

std::string App::GetVersion() { return kVersion; }

Settings App::GetSettings() { return settingsCopy(); }

Status App::SaveSettings(Settings s) {
  {
    std::unique_lock lk(settingsMu_);
    settings_ = s;
  }
  if (s.startOnLogin) (void)os_->autostart->enable(opts_.exePath);
  else (void)os_->autostart->disable();
  // The clipboard manager's limit and its background save join here with that manager.
  return store_.save(s);
}

std::vector<std::string> App::GetAvailableDrives() {
  std::vector<std::string> out;
  for (const auto& d : os_->drives->systemDrives())
    out.push_back(d.label.empty() ? d.root : d.root + " (" + d.label + ")");
  return out;
}

bool App::IsOnboardingDone() {
  std::shared_lock lk(settingsMu_);
  return settings_.onboardingDone;
}

void App::CompleteOnboarding() {
  {
    std::unique_lock lk(settingsMu_);
    settings_.onboardingDone = true;
  }
  saveSettingsInBackground();
}

std::vector<QuickAction> App::GetQuickActions() {
  std::shared_lock lk(settingsMu_);
  return settings_.quickActions;
}

void App::AddQuickAction(std::string name, std::string icon, std::string category,
                         std::string path, std::string iconData) {
  {
    std::unique_lock lk(settingsMu_);
    for (const auto& q : settings_.quickActions)
      if (q.path == path) return;
    settings_.quickActions.push_back({name, icon, category, path, iconData});
  }
  saveSettingsInBackground();
}

void App::RemoveQuickAction(std::string path) {
  {
    std::unique_lock lk(settingsMu_);
    auto& qa = settings_.quickActions;
    std::erase_if(qa, [&](const QuickAction& q) { return q.path == path; });
  }
  saveSettingsInBackground();
}

bool App::ChangeHotkey(std::string) { return false; }

void App::ReportFrontendError(std::string message, std::string stack) {
  reporter_->ReportError("error", message, {{"source_detail", "frontend"}, {"stack", stack}});
}

// ---------------------------------------------------------------- search and launch

std::vector<Item> App::Search(std::string) { return {}; }
Status App::Launch(Item) { return fail("launching is not available yet"); }
void App::ShowInExplorer(std::string) {}
int App::Refresh() {
  auto fresh = std::make_shared<const std::vector<Item>>();
  std::unique_lock lk(appCacheMu_);
  appCache_ = fresh;
  return int(appCache_->size());
}
std::vector<Item> App::SearchFiles(std::string) { return {}; }
std::string App::ReindexFiles() { return "File indexer not initialized"; }
json App::GetFileIndexStats() { return nullptr; }
std::string App::CompressFile(std::string) { return "Error: compression is not available"; }
void App::BlacklistResult(std::string) {}
void App::ResetBlacklist() {}
bool App::IsBlacklisted(std::string) { return false; }
void App::AddSearchHistory(std::string) {}
std::vector<std::string> App::GetSearchHistory() { return {}; }
json App::GetSearchEngines() { return json::array(); }

// ---------------------------------------------------------------- not yet present managers
// Each answers the empty value of its result type, as an absent manager does.

std::string App::LoadAIChats() { return ""; }
void App::SaveAIChats(std::string) {}
json App::GetAIProviders() { return json::array(); }
Result<std::string> App::AskAI(std::string) { return fail("AI is not available"); }
Result<json> App::CheckForUpdate() { return fail("no update service configured"); }
Status App::DownloadAndApplyUpdate(std::string, std::string) {
  return fail("no update service configured");
}
void App::SetOverlayDark(bool) {}
void App::SetOverlayFontSettings(bool, bool) {}
std::string App::GetAppIcon(std::string) { return ""; }
void App::PreloadIcons() {}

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

json App::GetNotes() { return json::array(); }
json App::CreateNote(std::string) { return nullptr; }
bool App::UpdateNote(std::string, std::string) { return false; }
bool App::DeleteNote(std::string) { return false; }
bool App::TogglePinNote(std::string) { return false; }
json App::StartTimer(int, std::string) { return nullptr; }
json App::GetTimers() { return json::array(); }
bool App::CancelTimer(std::string) { return false; }
void App::ClearDoneTimers() {}
json App::AddReminder(int, std::string) { return nullptr; }
json App::GetReminders() { return json::array(); }
bool App::CancelReminder(std::string) { return false; }

std::string App::GeneratePass(int, bool) { return ""; }
int App::PasswordStrength(std::string) { return 0; }
bool App::VaultExists() { return false; }
Status App::CreateVault(std::string) { return fail("vault not initialized"); }
Status App::UnlockVault(std::string) { return fail("vault not initialized"); }
void App::LockVault() {}
bool App::IsVaultUnlocked() { return false; }
json App::GetVaultEntries() { return json::array(); }
std::string App::GetVaultPassword(std::string) { return ""; }
Status App::AddVaultEntry(std::string, std::string, std::string, std::string, std::string) {
  return fail("vault not initialized");
}
Status App::UpdateVaultEntry(std::string, std::string, std::string, std::string, std::string,
                             std::string) {
  return fail("vault not initialized");
}
Status App::DeleteVaultEntry(std::string) { return fail("vault not initialized"); }
json App::SearchVault(std::string) { return json::array(); }

json App::GetAllEmojis() { return json::array(); }
json App::SearchEmojis(std::string) { return json::array(); }
json App::GetAllUnicode() { return json::array(); }
json App::SearchUnicodeChars(std::string) { return json::array(); }
std::vector<Item> App::SearchGiphy(std::string) { return {}; }
json App::GetColorFormats(std::string) { return nullptr; }
Result<std::string> App::PickScreenColor() { return fail("screen colour picker unavailable"); }
std::vector<Item> App::FetchWeather(std::string) { return {}; }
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
