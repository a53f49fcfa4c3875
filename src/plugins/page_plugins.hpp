#pragma once
// Page plugins: a code file the page runs (and an optional view) in a sub-folder of the plugins
// folder. The back end finds them, hands out their files and gives them a small storage of their
// own; every path a plugin names is confined to its folder.
//
// Threads: any thread, concurrently; the list is published as an immutable snapshot.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plugin_records.hpp"
#include "plugins/script_plugins.hpp"  // isConfinedPath

namespace tulvo::plugins {

/// A page plugin's plugin.json: nullopt unless it is a JSON object with a "keywords" key whose
/// known keys have their types. The id defaults to `folderName`, main to "index.js".
std::optional<JSPluginManifest> parseJSManifest(std::string_view text,
                                                const std::string& folderName);

/// A plugin id that names one folder: not empty, not "." or "..", no separator, no NUL.
bool isPlainFolderName(std::string_view id);

/// Page plugins write at most this many bytes per file (the page allows 1,000,000 characters).
inline constexpr size_t kMaxPluginWriteBytes = 3'000'000;

class PagePlugins {
 public:
  explicit PagePlugins(std::filesystem::path pluginsDir) : dir_(std::move(pluginsDir)) {}

  /// Reads the plugins folder again; answers the number loaded. A folder that cannot be listed
  /// keeps the previous list.
  size_t load();
  std::vector<JSPluginManifest> list() const;
  /// The code, or the view, of the first plugin with this id; "" when none or unreadable.
  std::string code(const std::string& id) const;
  std::string view(const std::string& id) const;
  /// A file of the plugin's folder; "" for a refused path or an unreadable file.
  std::string readFile(const std::string& id, const std::string& path) const;
  /// Writes a file in the plugin's "data" folder (created when missing); false when refused or
  /// not written. Sub-folders of `path` are not created.
  bool writeFile(const std::string& id, const std::string& path, const std::string& content) const;

 private:
  std::string fileOf(const std::string& id, const std::string& name, const char* fallback) const;

  std::filesystem::path dir_;
  std::mutex loadMu_;
  mutable std::mutex listMu_;
  std::shared_ptr<const std::vector<JSPluginManifest>> list_ =
      std::make_shared<std::vector<JSPluginManifest>>();
};

}  // namespace tulvo::plugins
