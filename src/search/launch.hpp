#pragma once
// Acting on a chosen item: copy, open, start, run a guarded system command.
//
// Nothing here builds a shell command line from a path or a query: every program gets an
// argument vector, and what a command may touch is checked first (settings targets, volume
// range, service names, temp folders).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "os/spawn.hpp"
#include "os/volume.hpp"

namespace tulvo::search {

// ---------------------------------------------------------------- platform command tables

/// What the runner asks the platform to do.
enum class Op {
  Lock,
  Sleep,
  Shutdown,
  Restart,
  TaskManager,
  Settings,
  StartupFolder,
  Hosts,
  FlushDns,
  EmptyBin,
  EmptyDownloads,
  BluetoothOn,
  BluetoothOff,
  DndOn,
  DndOff,
  Service,
  OpenUrl,
  StartFile,
  OpenDocument,
  WinSettingStart,
  WinSettingProgram,
  RecordStart,
  RecordScreenshot,
  ShowInExplorer,
  OpenFolder,
  Confirm,
};

struct CommandSpec {
  std::vector<std::string> argv;
  bool wait = false;          // run and wait (its exit code counts) or start and return
  bool normalWindow = false;  // shown, not hidden (explorer, notepad)
  bool operator==(const CommandSpec&) const = default;
};

/// One command, or (services on Linux) a probe whose success picks `command`, else `otherwise`.
struct CommandPlan {
  CommandSpec command;
  std::optional<CommandSpec> probe;
  std::optional<CommandSpec> otherwise;
};

/// Inputs of an Op: the text argument (path, URL, target, service name, folder), a number, and a
/// second text (the argument of a program-with-argument target).
struct OpArgs {
  std::string text;
  int number = 0;
  std::string text2;
};

/// Folders the commands refer to.
struct PlatformPaths {
  std::string appData;      // APPDATA (Windows)
  std::string userProfile;  // USERPROFILE / HOME
  std::string configHome;   // XDG config folder (Linux)
};

using CommandTable =
    std::function<Result<CommandPlan>(Op op, const OpArgs& args, const PlatformPaths& paths)>;

/// The Windows programs and arguments (for the Win32 layer).
Result<CommandPlan> windowsCommand(Op op, const OpArgs& args, const PlatformPaths& paths);
/// Desktop equivalents on Linux (loginctl/systemctl, settings panels, xdg-open).
/// A target without an equivalent answers a clear error.
Result<CommandPlan> linuxCommand(Op op, const OpArgs& args, const PlatformPaths& paths);
/// The table of the platform this binary was built for.
CommandTable nativeCommandTable();
/// Where "ms-settings:<page>" leads on the Linux desktop (a settings panel), or empty.
std::string linuxSettingsPanel(std::string_view msSettingsTarget);

// ---------------------------------------------------------------- guards

/// "ms-settings:"/"ms-gamebar:" without shell characters, "<letters>.msc", "control", or the one
/// environment-variables command line.
bool isAllowedWinSettingURI(std::string_view target);
/// Whether this platform's command table can open the settings page (every page on Windows; on
/// Linux those with a desktop equivalent). Decided once per target; thread-safe.
bool platformOpensWinSetting(std::string_view target);
/// Whether `table` has a command for the settings page.
bool opensWinSetting(const CommandTable& table, std::string_view target);

/// Whether `folder` (cleaned, links resolved) is one of `tempRoots` or inside one, compared
/// element by element. Errors: "clean_temp: cannot resolve path: <cause>" and
/// "clean_temp: only temp directories allowed". Answers the resolved folder.
Result<std::string> confineToTemp(const std::string& folder,
                                  const std::vector<std::string>& tempRoots);

/// The path with redundant separators and "." / ".." elements removed.
std::string cleanPath(const std::string& path);

// ---------------------------------------------------------------- the launcher

/// What launching reaches outside this module; each null member is an absent manager, and an
/// item that needs it answers an error saying so ("notes unavailable"), never success.
struct LaunchHooks {
  std::function<Status(const std::string& text)> setClipboardText;  // null: "clipboard unavailable"
  std::function<std::optional<std::string>(const std::string& id)> noteContent;
  // The store's save error is the launch's error.
  std::function<Status(const std::string& text)> createNote;
  std::function<Status(int seconds, const std::string& label)> startTimer;
  std::function<Status(int seconds, const std::string& label)> addReminder;
  std::function<std::string(const std::string& keyword, const std::string& action)> runPluginAction;
  /// Preferred over runPluginAction: starts the action and returns at once (the output is
  /// copied when the run ends); an error when it cannot start.
  std::function<Status(const std::string& keyword, const std::string& action)> startPluginAction;
  std::function<Status(int64_t hwnd)> focusWindow;  // null: "window tools unavailable"
  std::function<Status(uint32_t pid)> killProcess;  // null: "process tools unavailable"
  std::function<Status()> captureScreen;  // null: "screen capture unavailable"
  std::function<Status()> captureSnip;  // null: "screen capture unavailable"
  std::function<Status(const std::string& path, int w, int h)> resizeImage;
  /// Null: no snippet manager.
  std::function<Status(const std::string& name, const std::string& content,
                       const std::string& keyword)>
      createSnippet;
  /// Removes every entry of the folder and answers how many went. Null: "temp cleaning
  /// unavailable".
  std::function<Result<int>(const std::string& folder)> cleanTempDir;
  /// Switches a startup program ("startup_toggle:" + id) on or off. Null: "startup tools
  /// unavailable".
  std::function<Status(const std::string& id)> toggleStartup;
  /// Sets every display to the level (0-100). Null: "brightness control unavailable".
  std::function<Status(int level)> setAllBrightness;
  /// Asks OK/Cancel through the system's own dialog. Null: the command table's dialog program.
  std::function<bool(const std::string& message)> confirm;
  /// Whether shutting down, restarting and ending a process ask first (the live setting).
  /// Null: they never ask.
  std::function<bool()> askBeforeDangerous;
  /// Switches Focus Assist ("dnd:"). Null: the command table's command.
  std::function<Status(bool on)> setDoNotDisturb;
  /// Applies a volume change ("vol:") and answers the level the device reports afterwards.
  /// Null: "volume control is not available".
  std::function<Result<int>(os::VolumeChange change)> changeVolume;
  /// Mutes or unmutes, read back. Null: "volume control is not available".
  std::function<Status(bool on)> setMuted;
  /// Switches the Wi-Fi radio, read back. Null: "Wi-Fi control is not available".
  std::function<Status(bool on)> switchWifi;
  /// Starts an app of the system's app list by its AppID (paths "shell:AppsFolder\" + AppID).
  /// Null: such paths open like documents.
  std::function<Status(const std::string& appId)> openApp;
  /// Counts one generic open of an item name.
  std::function<void(const std::string& name)> trackAppUsage;
};

/// What a launch did that the page reports: whether the clipboard now holds the item's text.
struct Launched {
  bool copied = false;
  bool operator==(const Launched&) const = default;
};
constexpr auto recordDef(const Launched*) {
  return record<Launched>("Launched", field("copied", &Launched::copied));
}

struct LaunchConfig {
  CommandTable table = nativeCommandTable();
  PlatformPaths paths;
  /// The user's temporary folder and the second system one (LOCALAPPDATA\Temp; /var/tmp).
  std::vector<std::string> tempFolders;
};

class Launcher {
 public:
  Launcher(os::Spawn& spawn, LaunchConfig config, LaunchHooks hooks);

  /// Reads the item into its action (search/launch_action.hpp) and acts on it; answers whether
  /// it set the clipboard. Thread-safe; waited commands block the caller.
  Result<Launched> launch(const Item& item);
  /// The system command runner: exact names, then the prefixed commands.
  Status runSystemCommand(const std::string& path);
  /// Selects `path` in the file manager; a NUL byte is refused (logged). Errors are ignored.
  void showInExplorer(const std::string& path);
  /// Opens a folder in the file manager (explorer with the folder as its one argument), without
  /// waiting.
  Status openFolder(const std::string& folder);
  /// Asks the user (OK/Cancel); false when no dialog can be shown.
  bool confirmAction(const std::string& message);

  /// Start hidden and wait; an error when it can't start or exits non-zero.
  Status hiddenRun(const std::string& program, const std::vector<std::string>& args);
  /// Start hidden without waiting; only a start error.
  Status hiddenStart(const std::string& program, const std::vector<std::string>& args);
  /// Like hiddenRun, answering the output trimmed at both ends.
  Result<std::string> hiddenOutput(const std::string& program,
                                   const std::vector<std::string>& args);

 private:
  friend struct LaunchActor;
  Status runPlan(Op op, const OpArgs& args);
  Status runSpec(const CommandSpec& spec);
  Status winSetting(const std::string& target);
  // The effect each one read back is logged; what did not take effect is the error.
  Status changeVolume(const std::string& level);
  Status setMuted(bool on);
  Status switchWifi(bool on);

  os::Spawn& spawn_;
  LaunchConfig config_;
  LaunchHooks hooks_;
};

/// ".exe" for "C:\x\Tool.EXE": the lower-cased text from the last "." after the last separator.
std::string pathExtension(std::string_view path);

}  // namespace tulvo::search
