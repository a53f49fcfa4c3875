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
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/shell.hpp"
#include "base/errorreport.hpp"
#include "base/settings.hpp"
#include "core/clock.hpp"
#include "core/i18n.hpp"
#include "core/item.hpp"
#include "core/json.hpp"
#include "core/method_table.hpp"
#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "core/task_pool.hpp"
#include "files/fileindex.hpp"
#include "online/aichat.hpp"
#include "online/aistream.hpp"
#include "online/auth.hpp"
#include "online/online_records.hpp"
#include "online/updater.hpp"
#include "os/os.hpp"
#include "personal/clipboard.hpp"
#include "personal/notes.hpp"
#include "personal/passwords.hpp"
#include "personal/reminders.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"
#include "plugins/plugin_records.hpp"
#include "search/launch.hpp"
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
struct PluginsArea;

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
  /// The same steps for a shell that answers calls at once: the log is opened here, every later
  /// step runs in order on a thread of its own while page calls are answered with what exists
  /// (empty values for managers not made yet; file searches wait for a saved index to load).
  /// The page hears "results-changed" whenever its results may have changed. Steps that load the
  /// desktop module (clipboard watch, tray) wait for the first answered call, or a moment.
  void startupInBackground(Shell* ctx);
  /// Waits until the start-up steps have ended (run or skipped by a fault).
  void waitForStartup();
  /// Page loaded: hides the window when starting on login.
  void domReady(Shell* ctx);
  /// The shell is going away: later window calls and events are dropped.
  void detachShell() { ctx_ = nullptr; }
  /// Set by the entry point: how ForceQuit ends the process (tests replace it).
  void setExitHandler(std::function<void(int)> onExit);
  bool visible() const;
  /// Test hook: a fault raised at the start of this start-up step (1-based), or 0.
  void setStartupFaultStep(int step) { faultStep_ = step; }
  /// Test hook: `hold` runs (on the start-up thread) at the start of this step, holding the
  /// later steps back until it returns.
  void setStartupHold(int step, std::function<void()> hold) {
    holdStep_ = step;
    hold_ = std::move(hold);
  }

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
  /// The answer to `query` with its texts in `lang`, the page's language ("de"; any other code
  /// reads as English). A non-empty language is kept for the page's later calls (pageLang).
  std::vector<Item> search(std::string query, std::string lang = "");
  /// The language of the page's last Search: the texts of every other call, and of background
  /// work (notifications), are in it.
  i18n::Lang pageLang() const { return i18n::defaultLang(); }
  /// Acts on a chosen item; answers whether the clipboard was set (the page says "copied" only
  /// then).
  Result<search::Launched> launch(Item item);
  void showInExplorer(std::string path);
  int refresh();
  std::vector<Item> searchFiles(std::string query);
  std::string reindexFiles();
  std::optional<FileIndex::Stats> getFileIndexStats();
  std::string compressFile(std::string path);
  Status blacklistResult(std::string path);
  Status resetBlacklist();
  bool isBlacklisted(std::string path);
  Status addSearchHistory(std::string query);
  std::vector<std::string> getSearchHistory();
  std::vector<search::SearchEngine> getSearchEngines();

  // --- window ---
  void toggleWindow();
  void showWindow();
  void hideWindow();
  void hide();
  void quit();
  void forceQuit();

  // --- settings and shell ---
  std::string getVersion();
  Settings getSettings();
  Status saveSettings(Settings s);
  /// Changes only the fields present in `changes` (settings keys, matched as in settings.json)
  /// on the latest live record, saves it and answers it. A wrong type changes nothing.
  Result<Settings> updateSettings(SettingsChanges changes);
  std::vector<std::string> getAvailableDrives();
  bool isOnboardingDone();
  Status completeOnboarding();
  std::vector<QuickAction> getQuickActions();
  Status addQuickAction(std::string name, std::string icon, std::string category, std::string path,
                        std::string iconData);
  Status removeQuickAction(std::string path);
  bool changeHotkey(std::string hotkey);
  void reportFrontendError(std::string message, std::string stack);

  // --- AI, updates ---
  std::string loadAIChats();
  Status saveAIChats(std::string jsonText);
  std::vector<AIProvider> getAIProviders();
  Result<std::string> askAI(std::string prompt);
  /// Starts an answer that arrives piece by piece ("ai-delta" events; ReadAIStream).
  Result<int64_t> askAIStream(std::string prompt);
  AIStreamChunk readAIStream(int64_t id, int64_t from);
  bool cancelAIStream(int64_t id);
  /// Who answers the next question, as the settings and the account say now.
  AIRoute getAIRoute();
  /// Test hook: how long a stream may send nothing.
  void setAIStreamIdle(std::chrono::milliseconds idle) { aiStreamIdle_ = idle; }
  Result<std::variant<UpdateAvailable, UpToDate>> checkForUpdate();
  Status downloadAndApplyUpdate(std::string url, std::string sha256);

  // --- overlay, icons ---
  void setOverlayDark(bool dark);
  void setOverlayFontSettings(bool large, bool bold);
  std::string getAppIcon(std::string path);
  void preloadIcons();

  // --- clipboard ---
  std::vector<personal::ClipboardEntry> getClipboardHistory();
  std::vector<personal::ClipboardEntry> searchClipboard(std::string query, std::string category);
  std::map<std::string, int> getClipCategories();
  std::vector<personal::ClipboardEntry> filterClipByCategory(std::string category);
  int64_t getClipFileSize(std::string id);
  std::string getClipImage(std::string id);
  std::string getClipImagePath(std::string id);
  Status clearClipboardHistory();
  Status deleteClipboardEntry(std::string id);
  Status pasteClipboardEntry(std::string content);
  Status pasteClipboardImage(std::string base64Png);
  Status pinClipboardEntry(std::string text);
  std::vector<Item> getClipboardPins();

  // --- notes, timers, reminders ---
  std::vector<personal::Note> getNotes();
  // Calls that change a store answer its save's error; the change is then not made.
  Result<personal::Note> createNote(std::string content);
  Result<bool> updateNote(std::string id, std::string content);
  Result<bool> deleteNote(std::string id);
  Result<bool> togglePinNote(std::string id);
  std::vector<personal::Snippet> getSnippets();
  std::vector<personal::Snippet> searchSnippets(std::string query);
  /// Name and content are required (blank ones are refused); an empty keyword is the name.
  Result<personal::Snippet> createSnippet(std::string name, std::string content,
                                          std::string keyword);
  Result<bool> updateSnippet(std::string id, std::string name, std::string content,
                             std::string keyword);
  Result<bool> deleteSnippet(std::string id);
  /// Null without a timer manager; a Failure at 999 running timers.
  Result<std::optional<std::variant<personal::StartedTimer, Failure>>> startTimer(
      int seconds, std::string label);
  std::vector<personal::TimerView> getTimers();
  Result<bool> cancelTimer(std::string id);
  void clearDoneTimers();
  /// Null without a reminder manager; a Failure at 999 pending reminders.
  Result<std::optional<std::variant<personal::AddedReminder, Failure>>> addReminder(
      int seconds, std::string label);
  std::vector<personal::Reminder> getReminders();
  Result<bool> cancelReminder(std::string id);

  // --- vault ---
  std::string generatePass(int length, bool symbols);
  int passwordStrength(std::string password);
  bool vaultExists();
  Status createVault(std::string master);
  Status unlockVault(std::string master);
  void lockVault();
  bool isVaultUnlocked();
  std::vector<personal::VaultEntry> getVaultEntries();
  std::string getVaultPassword(std::string id);
  Status addVaultEntry(std::string title, std::string username, std::string password,
                       std::string url, std::string notes);
  Status updateVaultEntry(std::string id, std::string title, std::string username,
                          std::string password, std::string url, std::string notes);
  Status deleteVaultEntry(std::string id);
  std::vector<personal::VaultEntry> searchVault(std::string query);

  // --- quick tools ---
  std::vector<EmojiEntry> getAllEmojis();
  std::vector<EmojiEntry> searchEmojis(std::string query);
  std::vector<UnicodeEntry> getAllUnicode();
  std::vector<UnicodeEntry> searchUnicodeChars(std::string query);
  std::vector<Item> searchGiphy(std::string query);
  ColorInfo getColorFormats(std::string color);
  Result<std::string> pickScreenColor();
  std::vector<Item> fetchWeather(std::string place);
  std::optional<NetworkInfo> getNetworkInfo();
  std::vector<Item> getNetworkItems();
  std::optional<SpeedTestResult> runSpeedTest();
  std::vector<Item> getSpeedTestItems();
  std::optional<SysInfoResult> getSystemInfoData();
  std::vector<Item> getSysInfoItems();
  std::vector<ProcessInfo> getProcesses();
  Status killProcess(uint32_t pid);
  std::vector<WindowInfo> getActiveWindows();
  void focusWindow(int64_t hwnd);
  Status moveWindow(int64_t hwnd, int x, int y, int width, int height);
  Status snapWindow(int64_t hwnd, std::string position);
  Status snapForegroundWindow(std::string position);
  std::vector<MonitorInfo> getMonitors();
  Result<bool> setBrightness(int index, int level);
  std::optional<std::variant<ScreenCapture, Failure>> captureScreen();
  Status captureSnip();
  Result<std::string> saveImageToDesktop(std::string id);
  Result<std::string> saveImageAs(std::string id);

  // --- account, plugins ---
  std::optional<AuthState> getAuthState();
  Status signIn();
  void signOut();
  void handleDeepLink(std::string url);
  /// A link's account waiting for the user (after "auth-confirm"), and the user's answer.
  SignInConfirmation getSignInConfirmation();
  bool confirmSignIn(bool accept);
  void startDeepLinkPoller();
  std::vector<PluginManifest> getPlugins();
  int reloadPlugins();
  std::string runPlugin(std::string keyword, std::string query);
  /// A chosen plugin row: the action runs off the caller's thread; its output is copied when it
  /// ends, and a run stopped at the limit is told in a notification.
  Status startPluginAction(const std::string& keyword, const std::string& value);
  void stopPluginReports();
  Status openPluginsFolder();
  std::vector<JSPluginManifest> getJSPlugins();
  std::string loadPluginJS(std::string id);
  std::string loadPluginView(std::string id);
  std::string pluginReadFile(std::string id, std::string name);
  bool pluginWriteFile(std::string id, std::string name, std::string content);
  void pluginNotify(std::string title, std::string message);
  std::string pluginFetch(std::string url);

  // --- for other back-end parts ---
  /// Puts a text on the clipboard as text, pausing the history's capture first so the
  /// program's own write is not recorded.
  Status copyText(const std::string& text);
  /// A copy of the live settings, taken under the settings lock.
  Settings settingsCopy() const;
  /// One flag of the live settings, without copying the record (read per keystroke).
  bool settingFlag(bool Settings::* flag) const;
  /// Writes the live settings on a background task (failures are logged).
  void saveSettingsInBackground();
  // System tools the dispatcher and the launcher reach (app_system.cpp); empty without their
  // capability.
  std::vector<Item> networkStats();
  std::vector<Item> dnsLookup(const std::string& name);
  std::vector<Item> pingHost(const std::string& host);
  std::vector<Item> httpRequest(const std::string& method, const std::string& url);
  std::vector<Item> diskUsage();
  std::vector<Item> startupItems();
  Status toggleStartup(const std::string& id);
  std::vector<Item> searchServices(const std::string& text);
  std::vector<Item> searchEnvVars(const std::string& text);
  std::vector<Item> portInfo(const std::string& port);
  std::vector<Item> tempStats();
  Result<int> cleanTempDir(const std::string& folder);
  /// The two temporary folders cleaning may touch.
  std::vector<std::string> cleanableTempFolders();
  Status resizeImage(const std::string& path, int maxWidth, int maxHeight);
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
  /// Opens a folder in the file manager without waiting (the launcher's command table).
  Status openFolder(const std::string& folder);
  /// Step 23 and the "plugins" query of the dispatcher; empty without plugins.
  std::vector<Item> searchPlugins(const std::string& query);
  std::vector<Item> pluginsListing();
  /// The signed-in account's access token, or empty.
  std::string accessToken() const;

 private:
  void registerMethods();
  void startupSteps();
  /// Writes or removes the start-on-login entry; a failure is logged and answered.
  Status applyStartOnLogin(bool on);
  void openLogStep();   // steps 1-2
  void laterSteps();    // steps 3-19
  bool guarded(const std::function<void()>& steps);  // the recovery guard; false after a fault
  void endStartup();
  void faultPoint(int step);
  // Tells the page to run its query again: what answers it has changed.
  void resultsChanged();
  // Before a step that may load the desktop module: waits for the first answered page call
  // (the module's libraries would hold it back), at most a moment.
  void waitForFirstAnswer();
  void preloadFiles();  // the saved file index starts loading before the steps
  void dropUnstartedFiles();  // start-up ended before step 13: the preloaded index goes

  // Start-up steps owned by the areas, in start-up order (each in its app_<area>.cpp).
  void startClipboard();      // 6
  void startTimers();         // 7
  void openVault();           // 8
  void loadPlugins();         // 9
  void createOnline();        // constructor: the service client and the account (nothing read)
  void initAuth();            // 3: account state, URL scheme
  void stopOnline();
  online::DirectRoute directRoute() const;
  online::AskContext askContext();
  std::chrono::milliseconds aiStreamIdle_ = online::kAIStreamIdle;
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
  std::shared_ptr<PluginsArea> pluginsArea_;  // set by start-up step 9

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
  bool windowChanged_ = false;  // a window method ran (start-up's step 5 then leaves visible_)

  // Pages that unlocked the vault (see callFromPage); the vault locks when the last one goes.
  bool vaultOpenHere();
  void vaultOpenedHere();
  std::mutex vaultPagesMu_;
  std::set<std::string> vaultPages_;

  std::thread startupThread_;
  std::atomic<bool> startingUp_{false};
  StopSignal startupEnded_;
  std::atomic<bool> answered_{false};
  StopSignal firstAnswer_;  // fired by the first answered page call (or when nobody will wait)

  std::once_flag quitOnce_;
  std::function<void(int)> onExit_;
  int faultStep_ = 0;
  int holdStep_ = 0;
  std::function<void()> hold_;
  MethodTable table_;
};

}  // namespace tulvo
