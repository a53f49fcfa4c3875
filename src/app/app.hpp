#pragma once
// The one back-end object: owns the managers, the live settings and the window state, and
// offers the page's whole interface (registered by name in methodTable()).
//
// Page calls arrive concurrently on shell threads. Managers are created only by startup();
// until then (or when start-up stopped early) each method answers its empty value.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/errorreport.hpp"
#include "base/settings.hpp"
#include "app/shell.hpp"
#include "core/clock.hpp"
#include "core/item.hpp"
#include "core/json.hpp"
#include "core/method_table.hpp"
#include "core/result.hpp"
#include "core/task_pool.hpp"
#include "online/aichat.hpp"
#include "online/auth.hpp"
#include "online/updater.hpp"
#include "files/fileindex.hpp"
#include "online/online_records.hpp"
#include "os/os.hpp"
#include "personal/clipboard.hpp"
#include "personal/notes.hpp"
#include "personal/passwords.hpp"
#include "personal/reminders.hpp"
#include "personal/timer.hpp"
#include "search/websearch.hpp"
#include "tools/colorpicker.hpp"
#include "tools/emoji.hpp"
#include "tools/system_records.hpp"
#include "tools/unicode.hpp"

namespace tulvo {

// Each area keeps its managers in a struct of its own, defined in src/app/app_<area>.cpp.
struct SearchArea;
struct ClipboardArea;
struct PersonalArea;
struct FilesArea;
struct ToolsArea;
struct DesktopArea;
struct OnlineArea;

struct AppOptions {
  std::filesystem::path dataDir;        // the data folder (getAppDataDir())
  std::string exePath;                  // the running executable, for start-on-login
  std::vector<std::string> deepLinks;   // "tulvo://" links of the command line
};

/// The page of the call running on this thread (see App::callFromPage); "" outside page calls.
const std::string& callerPage();

class App {
 public:
  App(std::shared_ptr<os::Os> os, std::shared_ptr<Clock> clock, Settings settings, AppOptions opts);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- lifecycle (called by the shell, not bound) ---
  /// Brings every manager to life in order; a fault stops it and leaves the rest absent.
  void startup(Shell* ctx);
  /// Page loaded: hides the window when starting on login.
  void domReady(Shell* ctx);
  /// The shell is going away: later window calls and events are dropped.
  void detachShell() { ctx_ = nullptr; }
  /// Set by the entry point: how ForceQuit ends the process (tests replace it).
  void setExitHandler(std::function<void(int)> onExit);
  bool visible() const;
  /// Test hook: a fault raised at the start of this start-up step (1-based), or 0.
  void setStartupFaultStep(int step) { faultStep_ = step; }

  /// The bound-method table (built once, in the constructor).
  const MethodTable& methodTable() const { return table_; }
  /// Calls a bound method for one page load: `page` is the shell's name for it ("" for a caller
  /// that is no page, such as a script). An unlocked vault is open only to the page that
  /// unlocked it; every other page finds it locked. Any thread.
  Result<json> callFromPage(const std::string& page, const std::string& method, const json& args);
  /// The page `page` is gone for good (reloaded or closed): it loses the vault, which locks once
  /// no page holds it open. Any thread.
  void pageGone(const std::string& page);

  // --- search and launch ---
  std::vector<Item> Search(std::string query);
  Status Launch(Item item);
  void ShowInExplorer(std::string path);
  int Refresh();
  std::vector<Item> SearchFiles(std::string query);
  std::string ReindexFiles();
  std::optional<FileIndex::Stats> GetFileIndexStats();
  std::string CompressFile(std::string path);
  Status BlacklistResult(std::string path);
  Status ResetBlacklist();
  bool IsBlacklisted(std::string path);
  Status AddSearchHistory(std::string query);
  std::vector<std::string> GetSearchHistory();
  std::vector<search::SearchEngine> GetSearchEngines();

  // --- window ---
  void ToggleWindow();
  void ShowWindow();
  void HideWindow();
  void Hide();
  void Quit();
  void ForceQuit();

  // --- settings and shell ---
  std::string GetVersion();
  Settings GetSettings();
  Status SaveSettings(Settings s);
  /// Changes only the fields present in `changes` (settings keys, matched as in settings.json)
  /// on the latest live record, saves it and answers it. A wrong type changes nothing.
  Result<Settings> UpdateSettings(SettingsChanges changes);
  std::vector<std::string> GetAvailableDrives();
  bool IsOnboardingDone();
  Status CompleteOnboarding();
  std::vector<QuickAction> GetQuickActions();
  Status AddQuickAction(std::string name, std::string icon, std::string category, std::string path,
                        std::string iconData);
  Status RemoveQuickAction(std::string path);
  bool ChangeHotkey(std::string hotkey);
  void ReportFrontendError(std::string message, std::string stack);

  // --- AI, updates ---
  std::string LoadAIChats();
  Status SaveAIChats(std::string jsonText);
  std::vector<AIProvider> GetAIProviders();
  Result<std::string> AskAI(std::string prompt);
  Result<std::variant<UpdateAvailable, UpToDate>> CheckForUpdate();
  Status DownloadAndApplyUpdate(std::string url, std::string sha256);

  // --- overlay, icons ---
  void SetOverlayDark(bool dark);
  void SetOverlayFontSettings(bool large, bool bold);
  std::string GetAppIcon(std::string path);
  void PreloadIcons();

  // --- clipboard ---
  std::vector<personal::ClipboardEntry> GetClipboardHistory();
  std::vector<personal::ClipboardEntry> SearchClipboard(std::string query, std::string category);
  std::map<std::string, int> GetClipCategories();
  std::vector<personal::ClipboardEntry> FilterClipByCategory(std::string category);
  int64_t GetClipFileSize(std::string id);
  std::string GetClipImage(std::string id);
  std::string GetClipImagePath(std::string id);
  Status ClearClipboardHistory();
  Status DeleteClipboardEntry(std::string id);
  Status PasteClipboardEntry(std::string content);
  Status PasteClipboardImage(std::string base64Png);
  Status PinClipboardEntry(std::string text);
  std::vector<Item> GetClipboardPins();

  // --- notes, timers, reminders ---
  std::vector<personal::Note> GetNotes();
  // Calls that change a store answer its save's error; the change is then not made.
  Result<personal::Note> CreateNote(std::string content);
  Result<bool> UpdateNote(std::string id, std::string content);
  Result<bool> DeleteNote(std::string id);
  Result<bool> TogglePinNote(std::string id);
  /// Null without a timer manager; a Failure at 999 running timers.
  Result<std::optional<std::variant<personal::StartedTimer, Failure>>> StartTimer(int seconds, std::string label);
  std::vector<personal::TimerView> GetTimers();
  Result<bool> CancelTimer(std::string id);
  void ClearDoneTimers();
  /// Null without a reminder manager; a Failure at 999 pending reminders.
  Result<std::optional<std::variant<personal::AddedReminder, Failure>>> AddReminder(int seconds,
                                                                                    std::string label);
  std::vector<personal::Reminder> GetReminders();
  Result<bool> CancelReminder(std::string id);

  // --- vault ---
  std::string GeneratePass(int length, bool symbols);
  int PasswordStrength(std::string password);
  bool VaultExists();
  Status CreateVault(std::string master);
  Status UnlockVault(std::string master);
  void LockVault();
  bool IsVaultUnlocked();
  std::vector<personal::VaultEntry> GetVaultEntries();
  std::string GetVaultPassword(std::string id);
  Status AddVaultEntry(std::string title, std::string username, std::string password,
                       std::string url, std::string notes);
  Status UpdateVaultEntry(std::string id, std::string title, std::string username,
                          std::string password, std::string url, std::string notes);
  Status DeleteVaultEntry(std::string id);
  std::vector<personal::VaultEntry> SearchVault(std::string query);

  // --- quick tools ---
  std::vector<EmojiEntry> GetAllEmojis();
  std::vector<EmojiEntry> SearchEmojis(std::string query);
  std::vector<UnicodeEntry> GetAllUnicode();
  std::vector<UnicodeEntry> SearchUnicodeChars(std::string query);
  std::vector<Item> SearchGiphy(std::string query);
  ColorInfo GetColorFormats(std::string color);
  Result<std::string> PickScreenColor();
  std::vector<Item> FetchWeather(std::string place);
  std::optional<NetworkInfo> GetNetworkInfo();
  std::vector<Item> GetNetworkItems();
  std::optional<SpeedTestResult> RunSpeedTest();
  std::vector<Item> GetSpeedTestItems();
  std::optional<SysInfoResult> GetSystemInfoData();
  std::vector<Item> GetSysInfoItems();
  std::vector<ProcessInfo> GetProcesses();
  Status KillProcess(int pid);
  std::vector<WindowInfo> GetActiveWindows();
  void FocusWindow(int64_t hwnd);
  Status MoveWindow(int64_t hwnd, int x, int y, int width, int height);
  Status SnapWindow(int64_t hwnd, std::string position);
  Status SnapForegroundWindow(std::string position);
  std::vector<MonitorInfo> GetMonitors();
  bool SetBrightness(int index, int level);
  std::optional<std::variant<ScreenCapture, Failure>> CaptureScreen();
  Status CaptureSnip();
  Result<std::string> SaveImageToDesktop(std::string path);
  Result<std::string> SaveImageAs(std::string path);

  // --- account, plugins ---
  std::optional<AuthState> GetAuthState();
  Status SignIn();
  void SignOut();
  void HandleDeepLink(std::string url);
  void StartDeepLinkPoller();
  std::vector<PluginManifest> GetPlugins();
  int ReloadPlugins();
  std::string RunPlugin(std::string keyword, std::string query);
  void OpenPluginsFolder();
  std::vector<JSPluginManifest> GetJSPlugins();
  std::string LoadPluginJS(std::string id);
  std::string LoadPluginView(std::string id);
  std::string PluginReadFile(std::string id, std::string name);
  bool PluginWriteFile(std::string id, std::string name, std::string content);
  void PluginNotify(std::string title, std::string message);
  std::string PluginFetch(std::string url);

  // --- for other back-end parts ---
  /// Puts a text on the clipboard as text, pausing the history's capture first so the
  /// program's own write is not recorded.
  Status copyText(const std::string& text);
  /// A copy of the live settings, taken under the settings lock.
  Settings settingsCopy() const;
  /// Writes the live settings on a background task (failures are logged).
  void saveSettingsInBackground();
  /// Applies `edit` to the live settings and saves them before answering; a failed save (or an
  /// edit answering an error) leaves the live settings as they were. Answers the saved record.
  Result<Settings> changeSettings(const std::function<Status(Settings&)>& edit);
  /// Applies `edit` (true when it changed something) and saves in the background.
  void editSettingsInBackground(const std::function<bool(Settings&)>& edit);
  /// Counts one launch of an item name in the usage counts and saves in the background.
  void trackAppUsage(const std::string& name);
  os::Os& os() { return *os_; }
  const Clock& clock() const { return *clock_; }
  ErrorReporter& reporter() { return *reporter_; }
  const std::filesystem::path& dataDir() const { return opts_.dataDir; }
  SettingsStore& settingsStore() { return store_; }
  /// The signed-in account's access token, or empty.
  std::string accessToken() const;

 private:
  void registerMethods();
  void startupSteps();
  void faultPoint(int step);

  // Start-up steps owned by the areas, in start-up order (each in its app_<area>.cpp).
  void startClipboard();      // 6
  void startTimers();         // 7
  void openVault();           // 8
  void loadPlugins();         // 9
  void createOnline();        // constructor: the service client and the account (nothing read)
  void initAuth();            // 3: account state, URL scheme
  void stopOnline();
  std::string renewAccessToken(const std::string& refused);  // the 401 rule
  void startNotes();          // 10: notes and snippets
  void startReminders();      // 11
  void startSearchEngines();  // 12
  void startFiles();          // 13
  void applyOverlayLook();    // 15
  void startHotkey();         // 16
  void startTray();           // 17
  // ForceQuit: stop signals of the loops (each only if its manager exists), then the tray icon.
  void stopBackground();
  void stopClipboard();
  void stopFiles();
  void stopTimers();
  void stopReminders();
  void removeTray();
  // SaveSettings: limit the clipboard history to 500 and save it in the background.
  void limitClipboardHistory();

  std::shared_ptr<SearchArea> searchArea_;  // guarded by appCacheMu_; created on first use
  std::shared_ptr<SearchArea> searchArea();
  std::shared_ptr<ClipboardArea> clipboardArea_;
  std::shared_ptr<PersonalArea> personalArea_;
  std::shared_ptr<FilesArea> filesArea_;
  std::shared_ptr<ToolsArea> toolsArea_;
  std::shared_ptr<DesktopArea> desktopArea_;
  std::shared_ptr<OnlineArea> onlineArea_;

  std::shared_ptr<os::Os> os_;
  std::shared_ptr<Clock> clock_;
  AppOptions opts_;
  SettingsStore store_;
  std::unique_ptr<ErrorReporter> reporter_;
  TaskPool background_{1, 256};  // one worker: background saves land in the order they were made

  std::atomic<Shell*> ctx_{nullptr};
  std::shared_mutex appCacheMu_;
  std::shared_ptr<const std::vector<Item>> appCache_ = std::make_shared<std::vector<Item>>();
  std::vector<std::string> pendingLinks_;

  mutable std::shared_mutex settingsMu_;
  std::mutex settingsSaveMu_;  // held by every change of settings_ and its save; before settingsMu_
  Settings settings_;

  mutable std::mutex visMu_;
  bool visible_ = true;

  // Pages that unlocked the vault (see callFromPage); the vault locks when the last one goes.
  bool vaultOpenHere();
  void vaultOpenedHere();
  std::mutex vaultPagesMu_;
  std::set<std::string> vaultPages_;

  std::once_flag quitOnce_;
  std::function<void(int)> onExit_;
  int faultStep_ = 0;
  MethodTable table_;
};

}  // namespace tulvo
