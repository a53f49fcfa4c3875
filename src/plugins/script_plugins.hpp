#pragma once
// Script plugins: programs in sub-folders of the plugins folder, each owning one keyword. A
// search runs the program with the rest of the query and turns what it prints into items; an
// action runs it again and answers what it prints, which the launcher copies.
//
// Threads: every method may be called from any thread at once. The loaded list is published as
// an immutable snapshot: a search reads one list whole while a load builds the next.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "os/spawn.hpp"
#include "plugins/plugin_records.hpp"

namespace tulvo::plugins {

/// A search run is cut here and answers the "Plugin timeout" item.
inline constexpr std::chrono::milliseconds kSearchLimit{5000};
/// An action run is cut here (and copies nothing), so a hung plugin cannot hold a worker.
inline constexpr std::chrono::milliseconds kActionLimit{60000};
/// Action runs at once; past this a new one is refused as busy. Actions run on threads of their
/// own, so hanging plugins never hold a caller (the page's calls) for long.
inline constexpr int kActionRunners = 4;
/// What a plugin may hand over: output bytes of one run, result rows, and bytes of a row's
/// name or description (longer ones are cut) or path and icon (longer rows are dropped).
inline constexpr size_t kMaxPluginOutput = size_t(1) << 20;
inline constexpr size_t kMaxPluginRows = 200;
inline constexpr size_t kMaxRowText = 1000;
inline constexpr size_t kMaxRowPath = 8192;
/// Plugin folders loaded at most (of each kind), in name order.
inline constexpr size_t kMaxPlugins = 100;

/// How an action run ended.
struct ActionOutcome {
  bool found = false;     // a plugin has the keyword
  bool timedOut = false;  // passed the action limit and was stopped
  std::string name;       // the plugin's name
  std::string text;       // its trimmed output
};
using ActionDone = std::function<void(const ActionOutcome&)>;

struct LoadedPlugin {
  PluginManifest manifest;
  std::filesystem::path dir;  // the plugin's folder, full path
  std::string iconData;       // the manifest's icon file as base64 (see iconImage); else empty
};

/// A path a plugin may name below its folder: relative (no root, no drive), without ".." anywhere
/// (even inside a name) and without NUL.
bool isConfinedPath(std::string_view path);

/// The largest icon file a plugin's manifest may name.
inline constexpr size_t kMaxIconBytes = size_t(256) << 10;
/// The picture a manifest's "icon" names when it is a file of the plugin's folder ("icon.png"):
/// a PNG, JPEG, GIF, WebP or ICO image of at most kMaxIconBytes, read inside the folder without
/// following a link, as base64. Empty for an emoji or a glyph key (shown as written), a path that
/// leaves the folder, or a file that is not such an image.
std::string iconImage(const std::filesystem::path& folder, const std::string& icon);
using PluginList = std::vector<LoadedPlugin>;

/// "plugins" in the data folder, created with its parents when missing.
std::filesystem::path pluginsDir(const std::filesystem::path& dataDir);

/// The folders directly inside `dir` that hold a plugin.json, in name order; nullopt when `dir`
/// cannot be listed.
std::optional<std::vector<std::filesystem::path>> pluginFolders(const std::filesystem::path& dir,
                                                                size_t* entries = nullptr);

/// A script plugin's plugin.json: nullopt unless it is a JSON object whose known keys hold text
/// and whose "keyword" and "command" are not empty.
std::optional<PluginManifest> parseManifest(std::string_view text);

/// Finds a program on the search path ("" when absent); os::Spawn::findProgram in the app.
using ProgramFinder = std::function<std::string(const std::string& name)>;

/// The argument vector of a run in `mode` ("search" or "action") with `value`, by the command's
/// extension: .js node, .py python (python3 when there is no python), .bat/.cmd cmd /C, .ps1
/// PowerShell (pwsh when there is no PowerShell; the value only in TULVO_QUERY), anything else the
/// file itself.
std::vector<std::string> commandLine(const LoadedPlugin& p, std::string_view mode,
                                     const std::string& value, const ProgramFinder& find);

/// Whether `command` names a regular file inside `dir` once every link is resolved (no absolute
/// path, no "..", no link that leads out). A command that does not is never run.
bool commandInside(const std::filesystem::path& dir, const std::string& command);

/// The items of a search run's output: a JSON array of results, else the trimmed text as one
/// copyable item; nothing for [] or blank output.
std::vector<Item> outputItems(const LoadedPlugin& p, const std::string& output);

/// The item a search run that passed its time limit answers.
Item timeoutItem(const LoadedPlugin& p);

class ScriptPlugins {
 public:
  struct Limits {
    std::chrono::milliseconds search = kSearchLimit;
    std::chrono::milliseconds action = kActionLimit;
  };
  ScriptPlugins(std::filesystem::path dataDir, std::shared_ptr<os::Spawn> spawn, Limits limits);
  ScriptPlugins(std::filesystem::path dataDir, std::shared_ptr<os::Spawn> spawn)
      : ScriptPlugins(std::move(dataDir), std::move(spawn), Limits{}) {}

  /// The plugins folder (created when missing).
  std::filesystem::path dir() const { return pluginsDir(dataDir_); }
  /// Reads the plugins folder again and publishes the new list; answers its size. A folder that
  /// cannot be listed keeps the previous list. Writes the diagnostic lines on stderr and stdout.
  size_t load();
  /// The current list (never null).
  std::shared_ptr<const PluginList> loaded() const;
  /// Runs the first plugin the query selects (its keyword, without regard to case, alone or
  /// followed by a blank and the value); empty when none is selected or it answers nothing.
  std::vector<Item> search(const std::string& query) const;
  /// Runs the plugin with this keyword in action mode; its trimmed output, or "" when no plugin
  /// has the keyword, it cannot start or it passes the action limit.
  std::string runAction(const std::string& keyword, const std::string& value) const;
  /// Starts an action run on a runner of its own and returns at once; `done` is called on that
  /// runner when the run ends (never after this store is destroyed). False, with nothing
  /// started, when every runner is busy or no plugin has the keyword.
  bool startAction(const std::string& keyword, const std::string& value, ActionDone done) const;
  ~ScriptPlugins();
  /// From now on no finished action reports (waits for a report under way); for the owner's
  /// shutdown.
  void stopReports() const;
  /// The "plugins" query: loads again, then the open-folder item and one row per plugin.
  std::vector<Item> listing();

 private:
  struct Runners {
    std::mutex mu;  // held while a finished run reports, so the store outlives every report
    bool alive = true;
    int busy = 0;
  };

  std::shared_ptr<Runners> runners_ = std::make_shared<Runners>();

  std::filesystem::path dataDir_;
  std::shared_ptr<os::Spawn> spawn_;
  Limits limits_;
  std::mutex loadMu_;  // one load at a time, so the diagnostic lines of two loads never mix
  mutable std::mutex listMu_;
  std::shared_ptr<const PluginList> list_ = std::make_shared<PluginList>();
};

}  // namespace tulvo::plugins
